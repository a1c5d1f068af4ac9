#pragma once
// A push button: a picture and a title side by side, centred, each chosen per control state.
//
// Titles, title colours and pictures are kept per state; a state with none set shows the normal
// state's. A custom button shows what it is given (title white unless set) and darkens its
// picture while pressed and pales it while disabled, unless pictures for those states are set.
// A system button has a tinted title (the system blue unless set), fades its content while
// pressed and greys its title while disabled, unless colours for those states are set. The picture is shown at its
// size, shrunk to fit the bounds; the title takes the room left and is cut in the middle.

#include "uikit/UIControl.h"
#include "uikit/UIImage.h"
#include "uikit/UIImageView.h"
#include "uikit/UILabel.h"

#include <map>
#include <optional>
#include <string>

enum UIButtonType : NSInteger {
    UIButtonTypeCustom = 0,
    UIButtonTypeSystem = 1,
    UIButtonTypeRoundedRect = UIButtonTypeSystem,
};

class UIButton : public UIControl {
public:
    // Frame zero. make<UIButton>(frame) makes a custom button.
    static std::shared_ptr<UIButton> buttonWithType(UIButtonType buttonType);

    explicit UIButton(UIButtonType buttonType = UIButtonTypeCustom);

    UIButtonType buttonType() const { return m_buttonType; }

    // nullopt clears the state's own value (it then shows the normal state's).
    void setTitle(std::optional<std::string> title, UIControlState state);
    std::optional<std::string> titleForState(UIControlState state) const;
    void setTitleColor(const UIColorPtr& color, UIControlState state);
    UIColorPtr titleColorForState(UIControlState state) const;
    void setImage(const UIImagePtr& image, UIControlState state);
    UIImagePtr imageForState(UIControlState state) const;

    // What the button shows in its present state.
    std::optional<std::string> currentTitle() const { return titleForState(state()); }
    UIColorPtr currentTitleColor() const { return titleColorForState(state()); }
    UIImagePtr currentImage() const { return imageForState(state()); }

    // The views that show the title and the picture (made on first use). The title's font may be
    // set through titleLabel(); its text and colour follow the state.
    std::shared_ptr<UILabel> titleLabel();
    std::shared_ptr<UIImageView> imageView();

    void layoutSubviews() override;
    CGSize intrinsicContentSize() const override;
    CGSize sizeThatFits(CGSize size) const override;

protected:
    void stateDidChange() override;

private:
    struct Content {
        UIImagePtr image;
        CGSize imageSize;
        CGSize titleSize;
    };
    Content content() const;
    void updateContent();
    UIImagePtr adjustedImage(const UIImagePtr& image, bool darken);

    UIButtonType m_buttonType;
    std::map<UIControlState, std::string> m_titles;
    std::map<UIControlState, UIColorPtr> m_titleColors;
    std::map<UIControlState, UIImagePtr> m_images;
    std::shared_ptr<UILabel> m_titleLabel;
    std::shared_ptr<UIImageView> m_imageView;
    // Darkened (pressed) and paled (disabled) copies of the last picture they were made from.
    std::weak_ptr<UIImage> m_adjustedSource;
    UIImagePtr m_darkened;
    UIImagePtr m_paled;
};
