#include "formruntime/image.h"

#include "controlprivate.h"
#include "imagewidget.h"
#include "picturedata.h"

namespace fr {

static ImageWidget* imageOf(ControlPrivate* d) { return static_cast<ImageWidget*>(d->widget.data()); }

const Picture& Image::picture() const { return m_d->picture; }
int Image::width() const { return imageOf(m_d)->width(); }
int Image::height() const { return imageOf(m_d)->height(); }

void Image::setPicture(const Picture& picture)
{
    ImageWidget* widget = imageOf(m_d);
    QImage shown;
    if (const auto& data = picture.data()) {
        if (widget->stretch()) {
            // Decoded straight at the size it is shown, so a photograph never sits whole in memory.
            const qreal ratio = widget->devicePixelRatioF();
            shown = data->decodeFitting((QSizeF(widget->pictureArea()) * ratio).toSize());
            shown.setDevicePixelRatio(ratio);
        } else {
            shown = data->decodeFull();
        }
        if (shown.isNull())
            warnPicture(data->file().toStdString(), QStringLiteral("unreadable picture data"));
    }
    m_d->picture = shown.isNull() ? Picture() : picture;
    widget->show(std::move(shown));
    if (widget->isVisible())
        widget->repaint();
}

} // namespace fr
