#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "host/facilities/startup.h"

namespace vamu::host {
namespace {

class StartAtLogon : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        saved_ = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", dir_.path().toLocal8Bit());
    }
    void TearDown() override { qputenv("XDG_CONFIG_HOME", saved_); }
    QString entry() const { return dir_.filePath("autostart/vamunet.desktop"); }
    QTemporaryDir dir_;
    QByteArray saved_;
};

TEST_F(StartAtLogon, TheEntryStartsTheQuotedExecutableWithTheSwitch) {
    ASSERT_TRUE(setStartAtLogon(true, "/opt/Vamu net/$bin/Vamunet-Windows-Preview"));
    QFile f(entry());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.contains(
        "\nExec=\"/opt/Vamu net/\\$bin/Vamunet-Windows-Preview\" --startup\n"))
        << text.toStdString();
    EXPECT_TRUE(text.startsWith("[Desktop Entry]\n"));
}

TEST_F(StartAtLogon, RemovingIsDoneAlsoWhenThereIsNoEntry) {
    EXPECT_TRUE(setStartAtLogon(false, "/x"));
    ASSERT_TRUE(setStartAtLogon(true, "/x"));
    EXPECT_TRUE(QFile::exists(entry()));
    EXPECT_TRUE(setStartAtLogon(false, "/x"));
    EXPECT_FALSE(QFile::exists(entry()));
}

TEST_F(StartAtLogon, AnUnknownExecutableFails) { EXPECT_FALSE(setStartAtLogon(true, "")); }

}  // namespace
}  // namespace vamu::host
