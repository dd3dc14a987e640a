#include "formruntime/image.h"

#include <new>

#include "controlprivate.h"
#include "imagewidget.h"
#include "pictures/picturedata.h"

namespace fr {

static ImageWidget* imageOf(ControlPrivate* d) { return static_cast<ImageWidget*>(d->widget.data()); }

const Picture& Image::picture() const { return m_d->picture; }
int Image::width() const { return imageOf(m_d)->width(); }
int Image::height() const { return imageOf(m_d)->height(); }

void Image::setPicture(const Picture& picture)
{
    ImageWidget* widget = imageOf(m_d);
    QImage shown;
    Picture kept;
    if (const auto& data = picture.data()) {
        QString why;
        try {
            if (widget->stretch()) {
                // Decoded straight at the size it is shown, so a photograph never sits whole in memory.
                const qreal ratio = widget->devicePixelRatioF();
                shown = data->decodeFitting((QSizeF(widget->pictureArea()) * ratio).toSize(), &why);
                shown.setDevicePixelRatio(ratio);
            } else {
                shown = data->decodeFull(&why);
            }
        } catch (const std::bad_alloc&) {
            shown = QImage();
            why = QStringLiteral("not enough memory");
        }
        if (shown.isNull())
            warnPicture(data->asWritten(), why);
        else
            kept = picture;
    }
    m_d->picture = kept;
    widget->show(std::move(shown));
    if (widget->isVisible())
        widget->repaint();
}

} // namespace fr
