#pragma once
#include <QImage>
#include <QWidget>

#include "pictures/decodeslot.h"

namespace fr {

// An Image control: its picture stretched to its size, or at the picture's own size.
class ImageWidget : public QWidget {
    Q_OBJECT
public:
    ImageWidget(QWidget* parent, bool stretch, bool bordered);
    bool stretch() const { return m_stretch; }
    int border() const { return m_bordered ? 1 : 0; }
    QSize pictureArea() const;      // where a stretched picture goes, in pixels
    void show(QImage image);        // a stretched image arrives already at pictureArea's size
    void takeSizeOf(QSize picture); // at own size, before the picture arrives; a stretched one keeps its size
    const QImage& shown() const { return m_image; }
    DecodeSlot& decoding() { return m_decoding; } // the decode of the picture on its way here

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_image;
    bool m_stretch;
    bool m_bordered;
    DecodeSlot m_decoding{this};
};

} // namespace fr
