// The "NIST Type-8 image" tab: converts between the current picture and headerless Type-8
// signature data (uncompressed or Group 4 coded, with its size in a side file).  The page owns its
// controls and the conversion settings; opening goes through the window's open pipeline, which
// hands the bytes it read back to the page.
#pragma once

#include <QImage>
#include <QObject>
#include <QString>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;
class TSulcaraMainForm;

class Type8Page : public QObject {
    Q_OBJECT
  public:
    Type8Page(TSulcaraMainForm& window, QWidget* tabPage);

    // The start-up state: both compressions listed, the first selected, width and height "0",
    // the conversion settings empty.
    void reset();

    // ---- Handlers ----
    void NISTType8OpenButtonClick();
    void NISTType8SaveButtonClick();
    // Codes the current picture and writes the data file and its side file next to `name`.
    void SaveType8SignatureImageToFile(const QString& name);

    // The open's conversion of the bytes read from `name`.  On success the picture is set and the
    // information line is statusLine(); otherwise `error` says what failed, ready to show, and
    // `statusLine` is what the information line should say (empty: as before the open).
    struct Opened {
        QImage picture;
        QString statusLine;
        QString error;
    };
    Opened convertOpenedData(const QString& name, const QByteArray& bytes);

    // "Image info: width = ..., height = ..., compression = ..." for the current settings.
    QString statusLine() const;

    // ---- Controls ----
    QLabel* NISTType8WidthLabel = nullptr;
    QLabel* NISTType8HeightLabel = nullptr;
    QLineEdit* NISTType8WidthEdit = nullptr;
    QLineEdit* NISTType8HeightEdit = nullptr;
    QComboBox* NISTType8ComboBox = nullptr;
    QPushButton* NISTType8OpenButton = nullptr;
    QPushButton* NISTType8SaveButton = nullptr;
    QPushButton* NISTType8CloseButton = nullptr;
    QCheckBox* InputInvertType8ImageCheckBox = nullptr;
    QCheckBox* OutputInvertType8ImageCheckBox = nullptr;

    // ---- Conversion settings (the last button press and conversion) ----
    int type8_image_width = 0;
    int type8_image_height = 0;
    int type8_image_compression_type = 0;
    QString type8_image_compression_type_string;
    QString type8_image_size_txt_file;
    // Each pair is set together from one check box.
    int input_uncompressed_type8_image_inverted = 0;
    int input_compressed_type8_image_inverted = 0;
    int output_uncompressed_type8_image_inverted = 0;
    int output_compressed_type8_image_inverted = 0;

  private:
    void build(QWidget* tabPage);
    // Width, height and compression from the side file of `name`; false (with *error set) when
    // there is none or it cannot be used.
    bool takeSizeFromSideFile(const QString& name, QString* error);
    void setCompression(int index);

    TSulcaraMainForm& window_;
};
