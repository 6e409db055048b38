#include <gtest/gtest.h>

#include "QtDialogs.h"

namespace quillmar {
namespace {

TEST(QtFileFilterTest, StarDotStarNamesEveryFile) {
    EXPECT_EQ(QtFileFilter("All Files (*.*)|*.*").toStdString(), "All Files (*)");
    EXPECT_EQ(QtFileFilter("All Files (*.*)|*.*|").toStdString(), "All Files (*)");
    EXPECT_EQ(QtFileFilter("Texts|*.txt;*.md|All Files (*.*)|*.*").toStdString(),
              "Texts (*.txt *.md);;All Files (*)");
    EXPECT_EQ(QtFileFilter("").toStdString(), "All Files (*)");
}

}  // namespace
}  // namespace quillmar
