#include "formruntime/image.h"

#include "controls/controlprivate.h"
#include "controls/imagewidget.h"
#include "controls/internals.h"
#include "pictures/picturedata.h"

namespace fr {

const Picture& Image::picture() const { return m_d->picture; }
int Image::width() const { return m_d->widgetAs<ImageWidget>()->width(); }
int Image::height() const { return m_d->widgetAs<ImageWidget>()->height(); }

namespace {

// The image a picture shows as, or the broken-picture sign with the one warning line; the
// control then keeps no picture, only why.
void showDecoded(ControlPrivate* d, const PictureData& data, DecodeResult decoded, qreal ratio = 1)
{
    ImageWidget* widget = d->widgetAs<ImageWidget>();
    if (!decoded) {
        const QString words = warnPicture(data.asWritten(), decoded.why());
        d->picture = Internals::makeFailedPicture(words);
        widget->showBroken(words);
        return;
    }
    QImage image = std::move(*decoded);
    image.setDevicePixelRatio(ratio);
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
        // Its warning went out when it was loaded.
        const QString failure = Internals::failureOf(picture);
        if (failure.isEmpty())
            widget->show(QImage());
        else
            widget->showBroken(failure);
        return;
    }
    ControlPrivate* d = m_d.get();
    if (!widget->stretch()) {
        // At its own size a picture (a card) is decoded here and shows at once, if it takes
        // little work; one that takes more goes beside the window like a stretched one, the
        // control taking its size at once.
        WorkMeter meter(nullptr, inlineWorkLeft());
        DecodeResult shown = data->decodeFull(&meter);
        spendInlineWork(meter.taken());
        if (shown.stop() != DecodeStop::NotHere) {
            showDecoded(d, *data, std::move(shown));
            if (widget->isVisible())
                widget->repaint();
            return;
        }
        // It has had the UI thread's share: it is not tried there again.
        widget->takeSizeOf(data->size());
        widget->decoding().start([data](WorkMeter& beside) { return data->decodeFull(&beside); },
            [d, data](DecodeResult result) { showDecoded(d, *data, std::move(result)); }, DecodeWhere::OnAThread);
        return;
    }
    // Stretched, it is decoded straight at the size it is shown, beside the window: the frame
    // keeps what it showed until the picture is ready, and a photograph never sits whole in
    // memory.
    const qreal ratio = widget->devicePixelRatioF();
    const QSize target = (QSizeF(widget->pictureArea()) * ratio).toSize();
    widget->decoding().start([data, target](WorkMeter& meter) { return data->decodeFitting(target, &meter); },
        [d, data, ratio](DecodeResult result) { showDecoded(d, *data, std::move(result), ratio); });
}

} // namespace fr
