#pragma once
// One square of the image picker's grid: a photo's or a video's thumbnail filling the square, a
// video's duration in its lower right corner, a grey placeholder until the thumbnail is ready,
// and a marker for a file that cannot be read. The grid reuses cells while it scrolls: a cell
// shows one item at a time and forgets the last one when given the next.

#include "photos/PhotoLibrary.h"
#include "photos/PhotoLibraryThumbnailCache.h"
#include "uikit/UIImageView.h"
#include "uikit/UILabel.h"
#include "uikit/UIView.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class PhotoLibraryGridCell : public UIView {
public:
    void initWithFrame(CGRect frame) override;

    // Shows `item` with the placeholder (or as unreadable when it is known to be), no duration.
    void setItem(const PhotoLibrary::Item& item);
    const std::optional<PhotoLibrary::Item>& item() const { return m_item; }
    // Shows the thumbnail; an unreadable one shows the marker.
    void setThumbnail(const PhotoLibraryThumbnailCache::Thumbnail& thumbnail);
    // Shows the marker: the file cannot be read and cannot be picked.
    void setUnreadable();
    bool isUnreadable() const { return m_unreadable; }
    bool hasThumbnail() const { return m_imageView->image() != nullptr; }
    const UIImagePtr& thumbnail() const { return m_imageView->image(); }
    // The duration badge's text ("0:20"), empty when there is none.
    std::string durationBadgeText() const;

    // Darkened while a finger is on it.
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted);

    // The thumbnail request this cell waits for (0: none); the grid cancels it when the cell is
    // reused.
    uint64_t pendingRequest() const { return m_pendingRequest; }
    void setPendingRequest(uint64_t request) { m_pendingRequest = request; }

    // "0:05", "2:30", "1:02:03": whole seconds, rounded; none for a duration that is not a
    // number or negative.
    static std::optional<std::string> durationText(double seconds);

    void layoutSubviews() override;

private:
    std::optional<PhotoLibrary::Item> m_item;
    std::shared_ptr<UIImageView> m_imageView;
    UIViewPtr m_shade; // behind the badge, so white text reads on a light picture
    std::shared_ptr<UILabel> m_badge;
    UIViewPtr m_unreadableMark;
    UIViewPtr m_highlight;
    bool m_unreadable = false;
    bool m_highlighted = false;
    uint64_t m_pendingRequest = 0;
};
