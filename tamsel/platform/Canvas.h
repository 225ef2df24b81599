#pragma once

#include "platform/Bitmap.h"
#include "platform/Geometry.h"

#include <cstdint>
#include <vector>

// A surface to draw on: a brush colour, filled rectangles and bitmaps stretched without blending. The
// application draws on the screen through it; TBitmapCanvas draws into a bitmap. Rectangles exclude their
// right and bottom edges. Used on the one GUI thread only.
class TCanvas {
public:
    virtual ~TCanvas() = default;

    TColor BrushColor() const { return FBrushColor; }
    virtual void SetBrushColor(TColor Color) { FBrushColor = Color; }
    // Fills Rect with the brush colour.
    virtual void FillRect(const TRect& Rect) = 0;
    // Stretches the whole bitmap into Rect; each pixel takes the colour of one bitmap pixel (rows and
    // columns are dropped or repeated, never blended). An empty bitmap or rectangle draws nothing.
    virtual void StretchDraw(const TRect& Rect, const TBitmap& Bitmap) = 0;

private:
    TColor FBrushColor = 0xFFFFFF;
};

// Draws into a true-colour bitmap, clipped to its size.
class TBitmapCanvas final : public TCanvas {
public:
    // The target must be a true-colour bitmap; it must outlive the canvas.
    explicit TBitmapCanvas(TBitmap& Target);

    void FillRect(const TRect& Rect) override;
    void StretchDraw(const TRect& Rect, const TBitmap& Bitmap) override;

private:
    TBitmap& FTarget;
};

// Records what is drawn on it instead of drawing, for tests.
class TRecordingCanvas final : public TCanvas {
public:
    struct TFill {
        TRect Rect;
        TColor Color;
    };
    struct TStretch {
        TRect Rect;
        const TBitmap* Bitmap;
    };

    void FillRect(const TRect& Rect) override { Fills.push_back({Rect, BrushColor()}); }
    void StretchDraw(const TRect& Rect, const TBitmap& Bitmap) override {
        Stretches.push_back({Rect, &Bitmap});
    }

    std::vector<TFill> Fills;
    std::vector<TStretch> Stretches;
};
