#include "controls/imagewidget.h"

#include <QPainter>
#include <QTextDocument>

#include "drawing/brokenpicture.h"

namespace fr {

ImageWidget::ImageWidget(QWidget* parent, bool stretch, bool bordered) : QWidget(parent), m_stretch(stretch), m_bordered(bordered)
{
    setFocusPolicy(Qt::NoFocus);
}

QSize ImageWidget::pictureArea() const { return size() - QSize(2 * border(), 2 * border()); }

void ImageWidget::show(QImage image)
{
    m_image = std::move(image);
    m_broken = false;
    explain(QString());
    if (!m_stretch && !m_image.isNull()) {
        const QSize own = m_image.deviceIndependentSize().toSize();
        resize(own + QSize(2 * border(), 2 * border()));
        m_settled = size();
    }
    update();
}

void ImageWidget::showBroken(const QString& why)
{
    m_image = QImage();
    m_broken = true;
    explain(why);
    // A picture that never came leaves no size of its own behind.
    if (!m_stretch && m_settled.isValid())
        resize(m_settled);
    update();
}

void ImageWidget::takeSizeOf(QSize picture)
{
    if (m_stretch)
        return;
    if (!m_settled.isValid())
        m_settled = size();
    resize(picture + QSize(2 * border(), 2 * border()));
}

void ImageWidget::explain(const QString& why)
{
    // Qt tells a screen reader of every description set, also of the one it had.
    if (why == accessibleDescription())
        return;
    // A path the program wrote could look like markup to the tooltip.
    setToolTip(Qt::mightBeRichText(why) ? QStringLiteral("<qt>%1</qt>").arg(why.toHtmlEscaped()) : why);
    setAccessibleDescription(why);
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
    // In the color a caption on the same ground takes, so it reads in every theme.
    if (m_broken)
        paintBrokenPicture(p, area, palette().color(QPalette::WindowText));
    if (m_bordered) {
        p.setPen(palette().color(QPalette::WindowText));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

} // namespace fr
