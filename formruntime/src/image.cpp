#include "formruntime/image.h"

#include "controlprivate.h"
#include "imagewidget.h"
#include "internals.h"
#include "pictures/picturedata.h"

namespace fr {

const Picture& Image::picture() const { return m_d->picture; }
int Image::width() const { return m_d->widgetAs<ImageWidget>()->width(); }
int Image::height() const { return m_d->widgetAs<ImageWidget>()->height(); }

namespace {

// The image a picture shows as, or none with the one warning line; the control then keeps no
// picture.
void showDecoded(ControlPrivate* d, const PictureData& data, QImage image, const QString& why)
{
    ImageWidget* widget = d->widgetAs<ImageWidget>();
    if (image.isNull()) {
        warnPicture(data.asWritten(), why);
        d->picture = Picture();
    }
    widget->show(std::move(image));
}

} // namespace

void Image::setPicture(const Picture& picture)
{
    ImageWidget* widget = m_d->widgetAs<ImageWidget>();
    // Whatever was on its way to this frame is out of date now, and never shows.
    widget->decoding().cancel();
    m_d->picture = picture;
    const std::shared_ptr<const PictureData> data = Internals::dataOf(picture);
    if (!data) {
        widget->show(QImage());
        return;
    }
    if (!widget->stretch()) {
        // At its own size the picture sets the control's size at once, so it is decoded here.
        QString why;
        QImage shown = data->decodeFull(&why);
        showDecoded(m_d, *data, std::move(shown), why);
        if (widget->isVisible())
            widget->repaint();
        return;
    }
    // Stretched, it is decoded straight at the size it is shown, beside the window: the frame
    // keeps what it showed until the picture is ready, and a photograph never sits whole in
    // memory.
    const qreal ratio = widget->devicePixelRatioF();
    const QSize target = (QSizeF(widget->pictureArea()) * ratio).toSize();
    ControlPrivate* d = m_d;
    widget->decoding().start(
        [data, target](const CancelFlag& cancel, QString* why) { return data->decodeFitting(target, why, &cancel); },
        [d, data, ratio](DecodeResult result) {
            result.image.setDevicePixelRatio(ratio);
            showDecoded(d, *data, std::move(result.image), result.why);
        });
}

} // namespace fr
