// The icon reaches the program as a Qt resource, also though the UI lives in a static library.
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

TEST(IconResource, PngLoadsAtFullSize) {
    QImage image(QStringLiteral(":/icons/quillmar.png"));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(256, 256));
    EXPECT_TRUE(image.hasAlphaChannel());
}

TEST(IconResource, SvgIsTheDrawing) {
    QFile svg(QStringLiteral(":/icons/quillmar.svg"));
    ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
    EXPECT_TRUE(svg.readAll().contains("<svg"));
}
