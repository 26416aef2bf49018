// What Qt and libtiff say while a picture is decoded.  Their readers print warnings of their own
// ("libpng warning: iCCP: known incorrect sRGB profile", libtiff's "Sorry, can not handle ...")
// even when the picture opens; a decode keeps them here instead, drops them when it succeeds and
// tells the first one as its reason when it fails.
#pragma once

#include <QString>
#include <QStringList>

namespace sulcara {

// While one is alive, the messages of Qt and libtiff on its thread are kept in it instead of being
// printed (they are still printed as before on other threads).  Scopes nest; the innermost keeps.
class LibraryMessages {
  public:
    LibraryMessages();
    ~LibraryMessages();
    LibraryMessages(const LibraryMessages&) = delete;
    LibraryMessages& operator=(const LibraryMessages&) = delete;

    // The first message kept, on one line ("" when there was none).
    QString first() const;
    const QStringList& all() const { return messages_; }

    void keep(const QString& message);

  private:
    QStringList messages_;
    LibraryMessages* outer_;
};

} // namespace sulcara
