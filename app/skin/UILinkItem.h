// Hyperlink item (skin type 4): underlined text that shows a hand cursor under
// the pointer; a release posts its command and opens its web address.
#pragma once

#include <QCursor>
#include <string>

#include "app/skin/UiItem.h"
#include "platform/ui/ColorRef.h"

namespace UiCtrl {

class UILinkItem : public UiItem {
public:
    UILinkItem() = default;

    int Draw(Canvas* dc) override;
    bool SetState(int state, Canvas* dc) override;
    bool LoadAttributes(QWidget* owner, int id, int left, int top, int right, int bottom,
                        const TiXmlElement* element) override;
    int OnMouseLBtnUp(WParam wParam, LParam lParam) override;
    bool ReloadCaption() override;

    // Places the link at `left`, as wide as its text (no wider than the right limit).
    void FitWidthToText(int left);

    const std::string& Text() const { return caption_; }
    void SetText(const std::string& text) { caption_ = text; }
    const std::string& Url() const { return url_; }
    void SetUrl(const std::string& url) { url_ = url; }

private:
    // What the link shows: its text, or its address when the text is empty.
    const std::string& Shown() const { return caption_.empty() ? url_ : caption_; }

    std::string caption_;
    std::string url_;
    QCursor savedCursor_;
    platform::ui::ColorRef colour_ = 0;
    int rightLimit_ = 0;
};

}  // namespace UiCtrl
