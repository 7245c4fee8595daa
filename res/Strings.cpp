#include "res/Strings.h"

namespace zelmor::res {
namespace {

struct StringEntry {
    int id;
    const char* text;
};

constexpr StringEntry kStrings[] = {
    // The system-menu entry that opens the About box.
    {101, "ZelmorMaintenance のﾊﾞｰｼﾞｮﾝ情報(&A)..."},
};

} // namespace

const char* LoadStringResource(int id) {
    for (const StringEntry& entry : kStrings) {
        if (entry.id == id) {
            return entry.text;
        }
    }
    return nullptr;
}

} // namespace zelmor::res
