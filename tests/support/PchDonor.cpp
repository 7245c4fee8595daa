// Compiled only so that its target owns the precompiled test header that the test programs
// reuse (cmake/ZelmorTesting.cmake); it holds no code.
