// A text, a framed text (skin element 3 behind it) or a picture.
#pragma once

#include "engine/TextureManager.h"
#include "frontend/gui/Base_Widget.h"

// The setters only store their value; Draw combines the flags when it runs, so they may be called
// in any order.
class GUI_Static : public Base_Widget {
public:
    bool CanFocus() const override { return false; }
    bool Init(const GUI_Skin& skin) override;
    void Draw(const GUI_Skin& skin) override;

    virtual void SetFramed(bool value) { framed = value; }
    virtual bool IsFramed() const { return framed; }
    virtual void SetCentred(bool value) { centred = value; }
    virtual bool IsCentred() const { return centred; }
    // Highlighted plain text is cyan.
    virtual void SetHighlighted(bool value) { highlighted = value; }
    virtual bool IsHighlighted() const { return highlighted; }
    // This flag alone selects picture drawing. SetTexture does not raise it, so showing a picture
    // takes both calls.
    virtual void SetPicture(bool value) { picture = value; }
    virtual void SetTexture(TextureRef value) { texture = value; }
    virtual bool HasPicture() const { return picture; }
    virtual TextureRef GetTexture() const { return texture; }

private:
    bool framed = false;
    bool picture = false;
    bool centred = false;
    bool highlighted = false;
    // Kept when the picture flag is cleared, so the picture can be switched off and on without
    // setting it again.
    TextureRef texture;
};
