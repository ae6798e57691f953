#include "host/tray/tray_emblem.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>

namespace vamu::host {
namespace {

// Every size the shell or the title bar may ask for is there, drawn (its middle is opaque), and
// at its own size rather than scaled from another.
TEST(TrayEmblem, EverySizeIsCompiledInAndDrawn) {
    const QIcon icon = trayEmblem();
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        EXPECT_TRUE(icon.availableSizes().contains(QSize(size, size))) << size;
        const QImage picture = icon.pixmap(size).toImage();
        ASSERT_EQ(picture.size(), QSize(size, size)) << size;
        EXPECT_EQ(qAlpha(picture.pixel(size / 2, size / 2)), 255) << size;
    }
}

}  // namespace
}  // namespace vamu::host
