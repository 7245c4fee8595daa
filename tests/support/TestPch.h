// Precompiled for every test program: the test framework and, where the program uses Qt, the
// Qt headers most test files include. Parsing these took about half of each test file's
// compile; a test file still includes what it uses, so it builds without this header too.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#if __has_include(<QtWidgets/QWidget>) && __has_include(<QtTest/QTest>)
#include <QtCore/QCoreApplication>
#include <QtCore/QString>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QWidget>
#endif
