// The plugin Qt finds under imageformats/: it answers for the "wsq" format and for any device whose
// bytes begin like a WSQ file.
#pragma once

#include <QImageIOPlugin>

namespace sulcara {

class WsqPlugin : public QImageIOPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "wsq.json")

  public:
    Capabilities capabilities(QIODevice* device, const QByteArray& format) const override;
    QImageIOHandler* create(QIODevice* device, const QByteArray& format = QByteArray()) const override;
};

} // namespace sulcara
