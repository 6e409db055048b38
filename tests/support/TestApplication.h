// One application object for the whole test program, made the first time a test asks: widgets
// and dialogs need one.
#pragma once

#include <QApplication>

#include "PrintQString.h"

namespace quillmar::test {

inline void EnsureApplication() {
    if (QApplication::instance()) return;
    static int argc = 1;
    static char name[] = "quillmar-test";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

// As the first member of a fixture: the application is there before any widget of it.
struct ApplicationGuard {
    ApplicationGuard() { EnsureApplication(); }
};

}  // namespace quillmar::test
