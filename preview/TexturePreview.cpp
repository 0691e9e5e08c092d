#include "preview/TexturePreview.h"

#include <QEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "base/HodError.h"
#include "base/OutputFile.h"
#include "export/ExtractTexture.h"
#include "readers/TextureNames.h"

namespace tessary::preview {

// Every texture at 1.5 times its longer side, which fits it to the picture
// with a margin whatever its size (small ones, and 128 x 128 ones such as the
// 8888 layers of the turrets, stood eight and four times away and showed as
// a small square in the middle).
float CameraDistance(int32_t width, int32_t height) {
    constexpr double kFactor = 1.5;
    return static_cast<float>(width > height ? kFactor * width : kFactor * height);
}

QRectF TextureRect(int32_t width, int32_t height, QSize picture) {
    // 3.1415 / 4, not a quarter of pi, as the field of view; the picture's
    // height spans it, so a picture wider than high keeps the proportions.
    const double pixelsPerUnit =
        (picture.height() / 2.0) / (double(CameraDistance(width, height)) * std::tan(3.1415f / 8.0f));
    const double w = width * pixelsPerUnit, h = height * pixelsPerUnit;
    return {(picture.width() - w) / 2.0, (picture.height() - h) / 2.0, w, h};
}

TexturePicture::TexturePicture(QWidget* area) : QWidget(area) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setGeometry(area->rect());
    area->installEventFilter(this);
}

void TexturePicture::SetPicture(const QImage& picture) {
    picture_ = picture;
    update();
}

void TexturePicture::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (picture_.isNull())
        painter.fillRect(rect(), palette().window());
    else
        painter.drawImage(rect(), picture_);
}

bool TexturePicture::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

Previews::~Previews() { Cleanup(); }

void Previews::Init(QWidget* picTexture) {
    Cleanup();
    view_ = new TexturePicture(picTexture);
    view_->show();
    Draw();
}

void Previews::Cleanup() {
    shown_.reset();
    delete view_.data();
}

QImage Previews::Picture() const { return view_ ? view_->Picture() : QImage(); }

// White, and the texture's colours (its alpha left out) in their place, each
// pixel taking the texel under its centre.
void Previews::Draw() {
    if (!view_) return;
    if (QWidget* area = view_->parentWidget()) view_->setGeometry(area->rect());
    QImage picture(view_->size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    picture.fill(Qt::white);
    if (shown_) {
        const int32_t width = shown_->width, height = shown_->height;
        const QRectF at = TextureRect(width, height, picture.size());
        const int x0 = std::max(0, int(std::ceil(at.left() - 0.5))), x1 = std::min(picture.width(), int(std::ceil(at.right() - 0.5)));
        const int y0 = std::max(0, int(std::ceil(at.top() - 0.5))), y1 = std::min(picture.height(), int(std::ceil(at.bottom() - 0.5)));
        for (int y = y0; y < y1; ++y) {
            const int ty = std::clamp(int((y + 0.5 - at.top()) / at.height() * height), 0, height - 1);
            auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
            const uint8_t* row = shown_->rgba.data() + size_t(ty) * size_t(width) * 4;
            for (int x = x0; x < x1; ++x) {
                const int tx = std::clamp(int((x + 0.5 - at.left()) / at.width() * width), 0, width - 1);
                const uint8_t* p = row + size_t(tx) * 4;
                line[x] = qRgb(p[0], p[1], p[2]);
            }
        }
    }
    view_->SetPicture(picture);
}

void Previews::ClearTexture() {
    shown_.reset();
    Draw();
}

void Previews::PicturesResized() { Draw(); }

TextureShown Previews::lstTextures_Click(const TextureClick& click, const TextureTables& textures) {
    TextureShown shown;
    if (!view_) {
        shown.why = "there is no texture picture";
        return shown;
    }
    if (!click.selected) {
        ClearTexture();
        return shown;
    }
    // The row's texture, by its position.
    const LMIPRecord* record = nullptr;
    if (click.rowPosition >= 1 && size_t(click.rowPosition) <= textures.LMIP.size())
        record = &textures.LMIP[size_t(click.rowPosition) - 1];
    if (!record) {
        ClearTexture();
        shown.why = "the row has no texture in the table";
        return shown;
    }
    std::optional<TextureImage> image = DecodeTextureLevel(*record, 0, &shown.why);
    if (!image) {
        ClearTexture();
        return shown;
    }
    shown_ = std::move(image);
    Draw();
    shown.drawn = true;
    shown.mipLevels = record->nMIPLevels;

    if (click.saveTexture) {
        // 0: a bitmap ".BMP"; 1: a DDS file ".DDS" of the whole chain; any other: a bitmap under the bare name.
        const bool dds = click.formatIndex == 1;
        const std::string extension = click.formatIndex == 0 ? ".BMP" : dds ? ".DDS" : "";
        const std::filesystem::path file = click.folder / (TextureFileStem(*record) + extension);
        try {
            OutputFile out(file);
            if (dds)
                WriteDDS(out, *record, WholeChainLevels(*record));
            else
                WriteBMP(out, *shown_);
            out.Commit();
            shown.saved = file;
        } catch (const HodError&) {
            shown.saveError = "the file could not be written";
        }
    }
    return shown;
}

}  // namespace tessary::preview
