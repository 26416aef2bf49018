// One window per user session: the real program started twice under the offscreen platform, the
// second launch handing its files to the first and ending at once.
#include "single_instance.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

namespace {

using sulcara::platform::sourcesFromArguments;

TEST(HandOver, ArgumentsBecomeSourcesTheRunningWindowCanOpen) {
    const QStringList sources = sourcesFromArguments(
        {QStringLiteral("print.wsq"), QStringLiteral("/data/a b.png"),
         QStringLiteral("file:///data/a%20b.png"), QStringLiteral("https://example.org/x.wsq"), QString()});
    EXPECT_EQ(sources, (QStringList{QDir::current().absoluteFilePath(QStringLiteral("print.wsq")),
                                    QStringLiteral("/data/a b.png"), QStringLiteral("/data/a b.png"),
                                    QStringLiteral("https://example.org/x.wsq")}));
}

class HandOverProgramTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("HOME"), folder.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("SULCARA_INSTANCE_SOCKET"), socketPath());
    }
    void TearDown() override {
        for (QProcess* process : {&first, &second}) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
    }

    QString socketPath() const { return folder.filePath(QStringLiteral("instance.socket")); }

    void start(QProcess& process, const QStringList& arguments) {
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(folder.path());
        process.start(QStringLiteral(SULCARA_WINDOW_PROGRAM), arguments);
        ASSERT_TRUE(process.waitForStarted(5000));
    }

    // The first window is ready for hand-overs once its socket is there.
    void startWindow(QProcess& process) {
        start(process, {});
        QElapsedTimer waited;
        waited.start();
        while (!QFileInfo::exists(socketPath()) && waited.elapsed() < 20000 &&
               process.state() == QProcess::Running)
            QThread::msleep(20);
        ASSERT_TRUE(QFileInfo::exists(socketPath())) << first.readAllStandardError().toStdString();
    }

    // A later launch: it must end by itself, at once and successfully.
    void launchAndExpectHandOver(const QStringList& arguments) {
        QElapsedTimer took;
        took.start();
        start(second, arguments);
        ASSERT_TRUE(second.waitForFinished(5000)) << "the second launch kept running";
        EXPECT_LT(took.elapsed(), 1000);
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.exitCode(), 0);
    }

    // Waits until the first window's error stream has said `text`.
    bool firstSays(const QString& text) {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 10000) {
            said += QString::fromLocal8Bit(first.readAllStandardError());
            if (said.contains(text)) return true;
            first.waitForReadyRead(100);
        }
        return false;
    }

    QTemporaryDir folder;
    QProcessEnvironment environment;
    QProcess first, second;
    QString said;
};

TEST_F(HandOverProgramTest, SecondLaunchHandsItsFilesToTheRunningWindowAndEnds) {
    startWindow(first);
    const QString picture = folder.filePath(QStringLiteral("print one.png"));
    QImage pixels(40, 30, QImage::Format_RGB32);
    pixels.fill(Qt::darkGray);
    ASSERT_TRUE(pixels.save(picture));

    launchAndExpectHandOver({QStringLiteral("print one.png"), QStringLiteral("http://127.0.0.1:9/none.wsq")});
    EXPECT_TRUE(firstSays(QStringLiteral("Opening ") + picture)) << said.toStdString();
    EXPECT_TRUE(firstSays(QStringLiteral("Opening http://127.0.0.1:9/none.wsq"))) << said.toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);

    launchAndExpectHandOver({}); // nothing to open: the window only comes to the front
    EXPECT_EQ(first.state(), QProcess::Running);
}

// A window that was killed leaves its socket behind; the next launch must not hand over to nobody.
TEST_F(HandOverProgramTest, SocketOfAKilledWindowIsTakenOver) {
    startWindow(first);
    ::kill(pid_t(first.processId()), SIGKILL);
    first.waitForFinished(5000);
    ASSERT_TRUE(QFileInfo::exists(socketPath()));

    start(first, {});
    EXPECT_FALSE(first.waitForFinished(1500)) << "the new launch did not start a window";
    launchAndExpectHandOver({});
    EXPECT_EQ(first.state(), QProcess::Running);
}

} // namespace
