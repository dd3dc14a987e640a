#pragma once
#include <QImage>
#include <QString>
#include <QWidget>

#include "pictures/decodeslot.h"

namespace fr {

// An Image control: its picture stretched to its size, or at the picture's own size; or, for a
// picture that cannot be shown, the broken-picture sign with the reason as its tooltip.
class ImageWidget : public QWidget {
    Q_OBJECT
public:
    ImageWidget(QWidget* parent, bool stretch, bool bordered);
    bool stretch() const { return m_stretch; }
    int border() const { return m_bordered ? 1 : 0; }
    QSize pictureArea() const;           // where a stretched picture goes, in pixels
    void show(QImage image);             // a stretched image arrives already at pictureArea's size; null for none
    void showBroken(const QString& why); // at own size in the size the place had before the picture came
    void takeSizeOf(QSize picture);      // at own size, before the picture arrives; a stretched one keeps its size
    const QImage& shown() const { return m_image; }
    DecodeSlot& decoding() { return m_decoding; } // the decode of the picture on its way here

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void explain(const QString& why); // the tooltip and the accessible description; empty for none

    QImage m_image;
    bool m_stretch;
    bool m_bordered;
    bool m_broken = false;
    QSize m_settled; // at own size: the size of the last picture shown, or the table's; invalid until one comes
    DecodeSlot m_decoding{this};
};

} // namespace fr
