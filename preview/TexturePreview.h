#pragma once

// The texture preview of the main window: the click on a texture row shows
// the row's texture, decoded from the load's mip levels, as an upright
// picture in the middle of the picture area (as a camera at 1.5 times its
// longer side sees it), and can save it as a bitmap or a DDS file.

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "model/TextureImage.h"
#include "readers/TextureRecords.h"

namespace tessary::preview {

// How far the camera stands from a texture of level 1 size `width` x `height`:
// every texture fills the same share of the picture.
float CameraDistance(int32_t width, int32_t height);

// Where a texture of level 1 size `width` x `height` stands in a picture of
// `picture`'s size, in pixels: centred, seen from CameraDistance over a field
// of view of 3.1415 / 4 across the picture's height.
QRectF TextureRect(int32_t width, int32_t height, QSize picture);

// What the window hands over from a click in the texture list.
struct TextureClick {
    bool selected = false;          // a row is selected
    int rowPosition = 0;            // its 1-based position: the texture's number
    bool saveTexture = false;       // "Save Current Texture"
    int formatIndex = 0;            // the save-format combo box's index
    std::filesystem::path folder;   // where a saved texture goes
};

// What a click showed.
struct TextureShown {
    bool drawn = false;
    int32_t mipLevels = 0;  // the texture's level count, for "MIP Levels"
    std::string why;        // when nothing was drawn: why not
    std::filesystem::path saved;  // the file saved, with "Save Current Texture"
    std::string saveError;        // why the save failed
};

// The picture laid over the texture's picture area, at its size: white, and
// the texture shown over it.
class TexturePicture : public QWidget {
    Q_OBJECT
public:
    explicit TexturePicture(QWidget* area);
    void SetPicture(const QImage& picture);
    const QImage& Picture() const { return picture_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QImage picture_;
};

// The texture preview, held by the window.
class Previews {
public:
    ~Previews();

    // The picture over `picTexture`, empty.
    void Init(QWidget* picTexture);
    void Cleanup();

    // The click on a texture row: its texture drawn from the table's mip
    // levels, and saved when asked. A row whose texture cannot be drawn
    // leaves the picture empty and says why.
    TextureShown lstTextures_Click(const TextureClick& click, const TextureTables& textures);
    // An empty picture and no texture: what a new load starts from.
    void ClearTexture();
    // The picture area changed size: the texture shown is drawn again at it.
    void PicturesResized();

    // The picture shown (32-bit RGB), null before Init.
    QImage Picture() const;
    TexturePicture* View() const { return view_.data(); }
    // The first level of the texture shown, decoded; null when none is.
    const TextureImage* ShownTexture() const { return shown_ ? &*shown_ : nullptr; }

private:
    void Draw();

    QPointer<TexturePicture> view_;
    std::optional<TextureImage> shown_;
};

}  // namespace tessary::preview
