// Drives the real window under the offscreen platform: one QApplication per test process, a
// window per test with scripted answers to every modal question, and small picture files made
// by the test itself.
#pragma once

#include "sulcara_main_form.h"
#include "user_dialogs.h"

#include <QImage>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

// Readable values in failure messages.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& texts, std::ostream* out) {
    *out << '[' << texts.join("|").toStdString() << ']';
}
inline void PrintTo(const QSize& size, std::ostream* out) {
    *out << size.width() << 'x' << size.height();
}
inline void PrintTo(const QPoint& point, std::ostream* out) {
    *out << '(' << point.x() << ", " << point.y() << ')';
}

// Creates the application on first use (offscreen, C number format, test-mode standard paths).
void ensureApplication();

// Records the messages and answers the dialogs from queues; an empty queue answers Cancel.
class ScriptedDialogs : public UserDialogs {
  public:
    QStringList messages;
    QStringList openAnswers;
    QStringList saveAnswers;
    QStringList openFilters;
    QStringList saveFilters;
    QStringList saveSuffixes;
    QStringList openFolders; // where each dialog started
    QStringList saveFolders;

    void showMessage(QWidget*, const QString& text) override { messages << text; }
    QString getOpenFileName(QWidget*, const QString& filter, const QString& folder) override {
        openFilters << filter;
        openFolders << folder;
        return openAnswers.isEmpty() ? QString() : openAnswers.takeFirst();
    }
    QString getSaveFileName(QWidget*, const QString& filter, const QString& defaultSuffix,
                            const QString& folder) override {
        saveFilters << filter;
        saveFolders << folder;
        saveSuffixes << defaultSuffix;
        return saveAnswers.isEmpty() ? QString() : saveAnswers.takeFirst();
    }
};

// A colourful test picture: every pixel differs from its neighbours.
QImage makeTestPicture(int width, int height);

// A WSQ file of a grey test pattern, made with the codec.
QByteArray makeWsqFile(int width, int height, int ppi, const char* comment);

class WindowTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ensureApplication(); }
    void SetUp() override;
    void TearDown() override;

    QString path(const QString& name) const { return folder.filePath(name); }
    QString writeFile(const QString& name, const QByteArray& bytes) const;
    // The picture in the file type of the name's extension (through the program's own encoders).
    QString writePicture(const QString& name, const QImage& picture) const;
    // Opens a fresh picture so that the viewer and the save commands have something to work on.
    void openTestPicture(int width = 120, int height = 90);

    QTemporaryDir folder;
    ScriptedDialogs* dialogs = nullptr; // owned by the window
    std::unique_ptr<TSulcaraMainForm> window;
};
