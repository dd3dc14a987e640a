#include "controls/imagewidget.h"

#include <QPainter>

namespace fr {

ImageWidget::ImageWidget(QWidget* parent, bool stretch, bool bordered) : QWidget(parent), m_stretch(stretch), m_bordered(bordered)
{
    setFocusPolicy(Qt::NoFocus);
}

QSize ImageWidget::pictureArea() const { return size() - QSize(2 * border(), 2 * border()); }

void ImageWidget::show(QImage image)
{
    m_image = std::move(image);
    if (!m_stretch && !m_image.isNull()) {
        const QSize own = m_image.deviceIndependentSize().toSize();
        resize(own + QSize(2 * border(), 2 * border()));
    }
    update();
}

void ImageWidget::takeSizeOf(QSize picture)
{
    if (!m_stretch)
        resize(picture + QSize(2 * border(), 2 * border()));
}

void ImageWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect area(QPoint(border(), border()), pictureArea());
    if (!m_image.isNull()) {
        if (m_stretch)
            p.drawImage(area, m_image);
        else
            p.drawImage(area.topLeft(), m_image);
    }
    if (m_bordered) {
        p.setPen(palette().color(QPalette::WindowText));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

} // namespace fr
