/*
 * The photo picker: a controller that shows the library's photos and/or videos in a scrolling grid
 * under a bar with a title and a Cancel button, and hands the tapped item to its delegate. The
 * controller owns a Screen, made in viewDidLoad, which builds the views, loads the library on a
 * background queue, keeps only items of the offered media types and fills grid cells from the
 * shared thumbnail cache. A tap opens the item off the main thread under a pick number and a
 * cancel flag; back on the main queue the result becomes the info dictionary for the delegate,
 * marks the item unreadable, or first has a video exported to a temporary MP4. Cancel drops any
 * pick or export in progress and tells the delegate; a delegate that does not respond to the
 * selector is replaced by a plain dismissal.
 */
#include "uikit/UIImagePickerController.h"

#include "avfoundation/AVAssetExportSession.h"
#include "avfoundation/AVURLAsset.h"
#include "foundation/CoreServices.h"
#include "foundation/Dispatch.h"
#include "foundation/NSFileManager.h"
#include "foundation/NSLog.h"
#include "foundation/NSURL.h"
#include "uikit/CALayer.h"
#include "imageio/ImageCodecs.h"
#include "uikit/PhotoLibraryGridView.h"
#include "photos/PhotoLibraryThumbnailCache.h"
#include "photos/PhotoLibraryThumbnailer.h"
#include "uikit/UIButton.h"
#include "uikit/UIFont.h"
#include "uikit/UIImageCodec.h"
#include "uikit/UILabel.h"
#include "uikit/UIScreen.h"
#include "uikit/UIStatusBar.h"
#include "uikit/UIWindow.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <exception>
#include <future>
#include <set>

// Keys of the info dictionary handed to the delegate; each key's value is its own name.
const char* const UIImagePickerControllerMediaType = "UIImagePickerControllerMediaType";
const char* const UIImagePickerControllerOriginalImage = "UIImagePickerControllerOriginalImage";
const char* const UIImagePickerControllerMediaURL = "UIImagePickerControllerMediaURL";

namespace {

// Height of the bar below the top safe-area inset; the grid's top content inset is this plus that
// inset.
constexpr CGFloat kBarHeight = 44;
// How long opening the picker waits for its folder before it shows "Loading…".
constexpr auto kLibraryWait = std::chrono::milliseconds(250);

// Delegates are asked with respondsToSelector before these are called, so a delegate may answer
// only one of them.
constexpr const char* kDidFinishSelector = "imagePickerController:didFinishPickingMediaWithInfo:";
constexpr const char* kDidCancelSelector = "imagePickerControllerDidCancel:";

// Media type identifiers are compared with CFStringCompare and the localized option instead of
// byte equality; offers and setMediaTypes both use this rule.
bool sameType(const std::string& a, const char* b) { return CFStringCompare(a, b, kCFCompareLocalized) == kCFCompareEqualTo; }

// True when any of the picker's media types matches `type`; setMediaTypes never leaves that list
// empty.
bool offers(const UIImagePickerController& picker, const char* type)
{
    const auto& types = picker.mediaTypes();
    return std::any_of(types.begin(), types.end(), [type](const std::string& t) { return sameType(t, type); });
}

UIColorPtr secondaryTextColor() { return UIColor::colorWithRed(0.54, 0.54, 0.56, 1); }

// Centred, transparent labels with a zero frame; layout gives them their frames later.
std::shared_ptr<UILabel> makeLabel(const UIFontPtr& font, const UIColorPtr& color)
{
    auto label = UIView::make<UILabel>(CGRectZero);
    label->setFont(font);
    label->setTextColor(color);
    label->setTextAlignment(NSTextAlignmentCenter);
    label->setBackgroundColor(UIColor::clearColor());
    label->setOpaque(false);
    return label;
}

} // namespace

// Default behaviour: the info is ignored and the picker only dismisses itself; a null picker does
// nothing.
void UIImagePickerControllerDelegate::imagePickerControllerDidFinishPickingMediaWithInfo(
    const std::shared_ptr<UIImagePickerController>& picker, const NSDictionary&)
{
    if (picker)
        picker->dismissViewControllerAnimated(true);
}

void UIImagePickerControllerDelegate::imagePickerControllerDidCancel(const std::shared_ptr<UIImagePickerController>& picker)
{
    if (picker)
        picker->dismissViewControllerAnimated(true);
}

// The picker's views, its library and what a tap does. Held by the controller; the grid, the
// thumbnail completions and the background work hold it weakly.
class UIImagePickerController::Screen : public PhotoLibraryGridViewDelegate,
                                        public std::enable_shared_from_this<UIImagePickerController::Screen> {
public:
    // Only a weak reference to the controller, because the controller holds this Screen; each use
    // locks it and does nothing once it is gone.
    explicit Screen(const std::shared_ptr<UIImagePickerController>& owner) : m_owner(owner) {}
    // A pick still being opened is of no use to anyone now.
    ~Screen() override
    {
        // The flag is null when no pick is open, since stopOpening drops it; setting it lets the
        // background decode stop early and keeps its result from being posted.
        if (m_pickCancelled)
            m_pickCancelled->store(true);
    }

    void build(const UIViewPtr& root);
    void startLoading();
    void layout(const UIViewPtr& root);
    void mediaTypesChanged();
    PhotoLibraryPtr library() const { return m_library; }

    void gridViewConfigureCell(PhotoLibraryGridView& grid, const std::shared_ptr<PhotoLibraryGridCell>& cell,
                               size_t index) override;
    void gridViewWillReuseCell(PhotoLibraryGridView& grid, const std::shared_ptr<PhotoLibraryGridCell>& cell) override;
    void gridViewDidSelectItemAtIndex(PhotoLibraryGridView& grid, size_t index) override;

    void cancel(const std::shared_ptr<UIButton>& sender);

private:
    void libraryLoaded(const PhotoLibraryPtr& library);
    void showItems();
    void updateMessages();
    // Whether a tap may open an item now.
    bool takesTaps() const;
    void markUnreadable(const PhotoLibrary::Item& item, const std::string& reason);
    // A pick is opened off the main thread (reading and decoding a photo, or making sure a video
    // can be read, can take seconds); the picker says so meanwhile and keeps scrolling and
    // cancelling. `opened` runs on the main queue unless the pick was cancelled first.
    struct Opened {
        // Null when the photo could not be read or decoded; `error` then says why.
        CGImageRef image; // a photo's stored bitmap
        CGImagePropertyOrientation orientation = kCGImagePropertyOrientationUp;
        std::string moviePath; // a video: the file that was checked, links resolved
        std::string error;
    };
    void open(const PhotoLibrary::Item& item, const char* message);
    void opened(uint64_t pick, const PhotoLibrary::Item& item, const Opened& result);
    void stopOpening();
    void exportMovie(const PhotoLibrary::Item& item, const NSURLPtr& url, std::string preset);
    void exportFinished(const AVAssetExportSessionPtr& session, const NSURLPtr& output);
    void finish(const NSDictionary& info);
    void setPreparing(const char* message);
    // The side in pixels of a thumbnail that fills a grid cell at the screen's scale.
    size_t thumbnailPixelSide() const;

    std::weak_ptr<UIImagePickerController> m_owner;
    UIViewPtr m_bar;
    UIViewPtr m_hairline;
    std::shared_ptr<UILabel> m_title;
    std::shared_ptr<UILabel> m_subtitle;
    std::shared_ptr<UIButton> m_cancel;
    std::shared_ptr<PhotoLibraryGridView> m_grid;
    std::shared_ptr<UILabel> m_message;
    std::shared_ptr<UILabel> m_detail;
    UIViewPtr m_preparing;
    std::shared_ptr<UILabel> m_preparingLabel;

    PhotoLibraryPtr m_library;
    // True from startLoading until a library arrives; updateMessages then shows "Loading…".
    bool m_loading = false;
    std::vector<PhotoLibrary::Item> m_items; // those of the wanted kinds, newest first
    // Checked on every tap and cell setup so an item that failed once is neither retried nor shown
    // with a thumbnail.
    std::set<std::string> m_unreadable; // paths found unreadable while the picker is up
    // A video listed here skips the first-frame check in open.
    std::set<std::string> m_readableMovies; // paths whose first frame has been decoded
    // Non-null while a video is being exported; it blocks taps, and exportFinished acts only on
    // this session.
    AVAssetExportSessionPtr m_export;
    uint64_t m_pick = 0; // the pick being opened; 0 when none is
    // Counter behind the pick numbers; it starts at 0 and is incremented before use, so no pick
    // gets 0.
    uint64_t m_lastPick = 0;
    // A fresh flag for each pick, shared with its background work.
    std::shared_ptr<std::atomic<bool>> m_pickCancelled;
};

// Subviews are added in order grid, messages, bar, preparing panel, so the bar lies over the
// scrolling grid and the panel over everything; shared_from_this needs the Screen to be owned by a
// shared_ptr, as viewDidLoad makes it.
void UIImagePickerController::Screen::build(const UIViewPtr& root)
{
    root->setBackgroundColor(UIColor::whiteColor());

    m_grid = UIView::make<PhotoLibraryGridView>(root->bounds());
    m_grid->setGridDelegate(shared_from_this());
    root->addSubview(m_grid);

    m_message = makeLabel(UIFont::boldSystemFontOfSize(20), secondaryTextColor());
    m_detail = makeLabel(UIFont::systemFontOfSize(14), secondaryTextColor());
    m_detail->setNumberOfLines(3);
    m_detail->setLineBreakMode(NSLineBreakByTruncatingMiddle);
    root->addSubview(m_message);
    root->addSubview(m_detail);

    // The bar lets the grid show faintly through it as it scrolls beneath.
    m_bar = UIView::make<UIView>(CGRectZero);
    m_bar->setBackgroundColor(UIColor::colorWithRed(0.98, 0.98, 0.98, 0.94));
    m_bar->setOpaque(false);
    root->addSubview(m_bar);
    m_hairline = UIView::make<UIView>(CGRectZero);
    m_hairline->setBackgroundColor(UIColor::colorWithWhite(0, 0.2));
    m_bar->addSubview(m_hairline);

    m_title = makeLabel(UIFont::boldSystemFontOfSize(17), UIColor::blackColor());
    auto owner = m_owner.lock();
    m_title->setText(!owner || offers(*owner, kUTTypeImage) ? "Photos" : "Videos");
    m_bar->addSubview(m_title);
    m_subtitle = makeLabel(UIFont::systemFontOfSize(11), secondaryTextColor());
    m_subtitle->setHidden(true);
    m_bar->addSubview(m_subtitle);

    m_cancel = UIButton::buttonWithType(UIButtonTypeSystem);
    m_cancel->setTitle("Cancel", UIControlStateNormal);
    m_cancel->titleLabel()->setFont(UIFont::systemFontOfSize(17));
    // The Cancel target is held weakly, so the button does not keep the Screen alive.
    m_cancel->addTarget(std::weak_ptr<Screen>(shared_from_this()), &Screen::cancel, UIControlEventTouchUpInside);
    m_bar->addSubview(m_cancel);

    // A dark rounded panel in the middle while a pick is opened or a video exported for the delegate.
    m_preparing = UIView::make<UIView>(CGRectMake(0, 0, 180, 64));
    m_preparing->setBackgroundColor(UIColor::colorWithWhite(0, 0.75));
    m_preparing->setOpaque(false);
    m_preparing->layer()->setCornerRadius(12);
    m_preparingLabel = makeLabel(UIFont::boldSystemFontOfSize(15), UIColor::whiteColor());
    m_preparingLabel->setFrame(CGRectMake(0, 0, 180, 64));
    m_preparing->addSubview(m_preparingLabel);
    m_preparing->setHidden(true);
    root->addSubview(m_preparing);
}

// Worked example: a 390-point-wide view with a 47-point top inset gets a bar 91 points tall and,
// at scale 3, a hairline one third of a point thick at y 90.667; the title gets 390 − 2·90 = 210
// points in the middle.
void UIImagePickerController::Screen::layout(const UIViewPtr& root)
{
    const CGRect b = root->bounds();
    const auto window = root->window();
    const UIEdgeInsets safe = window ? window->safeAreaInsets() : UIStatusBar::safeAreaInsetsForScreenSize(b.size);
    const CGFloat barBottom = safe.top + kBarHeight;
    const CGFloat scale = std::max<CGFloat>(1, UIScreen::mainScreen()->scale());

    m_bar->setFrame(CGRectMake(0, 0, b.size.width, barBottom));
    m_hairline->setFrame(CGRectMake(0, barBottom - 1 / scale, b.size.width, 1 / scale));
    // Room kept on each side of the title for the Cancel button: 90 points plus the left safe
    // inset.
    const CGFloat sideRoom = 90 + safe.left;
    const CGFloat titleWidth = std::max<CGFloat>(0, b.size.width - 2 * sideRoom);
    if (m_subtitle->isHidden()) {
        m_title->setFrame(CGRectMake(sideRoom, safe.top, titleWidth, kBarHeight));
    } else {
        m_title->setFrame(CGRectMake(sideRoom, safe.top + 4, titleWidth, 22));
        m_subtitle->setFrame(CGRectMake(sideRoom, safe.top + 25, titleWidth, 14));
    }
    const CGSize cancelSize = m_cancel->sizeThatFits(CGSizeMake(sideRoom, kBarHeight));
    // At least 44 points wide, so even a short title leaves a usable tap target.
    m_cancel->setFrame(CGRectMake(16 + safe.left, safe.top, std::max<CGFloat>(cancelSize.width, 44), kBarHeight));

    const UIEdgeInsets inset = {barBottom, 0, safe.bottom, 0};
    const UIEdgeInsets before = m_grid->contentInset();
    // Compares against the old inset: the grid is pinned to its top if it was at the top, or if
    // the bar's height changed (a new top safe inset); otherwise the user's scroll position stays.
    const bool atTop = m_grid->contentOffset().y <= -before.top;
    m_grid->setFrame(b);
    m_grid->setContentInset(inset);
    if (atTop || before.top != inset.top)
        m_grid->setContentOffset(CGPointMake(0, -inset.top));

    const CGFloat textWidth = std::max<CGFloat>(0, b.size.width - 64);
    // Vertical centre of the area between the bar and the bottom inset; for height 844, bar bottom
    // 91 and bottom inset 34 it is 91 + (844 − 91 − 34) / 2 = 450.5.
    const CGFloat middle = barBottom + (b.size.height - barBottom - safe.bottom) / 2;
    m_message->setFrame(CGRectMake(32, middle - 40, textWidth, 28));
    m_detail->setFrame(CGRectMake(32, middle - 8, textWidth, 60));
    m_preparing->setCenter(CGPointMake(b.size.width / 2, middle));
}

// Loads the library on a background queue but waits up to kLibraryWait for it, so a fast load
// fills the grid at once and never shows "Loading…". The worker hands the library over twice,
// through the promise and through the main queue; libraryLoaded ignores the second.
void UIImagePickerController::Screen::startLoading()
{
    m_loading = true;
    updateMessages();
    // Shared because the background block keeps using the promise after this method has returned.
    auto promise = std::make_shared<std::promise<PhotoLibraryPtr>>();
    std::future<PhotoLibraryPtr> ready = promise->get_future();
    std::weak_ptr<Screen> weak = shared_from_this();
    const PhotoLibrary::Location location = PhotoLibrary::defaultLocation();
    if (location.folder.empty() && location.fallback.empty())
        NSLog("image picker: no pictures folder and no demo library to show");
    // The block holds the Screen weakly: if the picker goes away first, the main-queue hand-over
    // is dropped.
    dispatch_async(dispatch_get_global_queue(QOS_CLASS_USER_INITIATED, 0), [promise, weak, location] {
        PhotoLibraryPtr library;
        try {
            library = PhotoLibrary::libraryAtLocation(location);
        } catch (const std::exception& e) {
            NSLog("photo library: cannot be read: %s", e.what());
            // A reading failure becomes an empty library with no path, so the picker shows its "No
            // Photos" message without naming a folder.
            library = std::make_shared<PhotoLibrary>(std::string(), std::vector<PhotoLibrary::Item>{}, false);
        }
        promise->set_value(library);
        dispatch_async(dispatch_get_main_queue(), [weak, library] {
            if (auto screen = weak.lock())
                screen->libraryLoaded(library);
        });
    });
    // On timeout the main-queue hand-over calls libraryLoaded later instead.
    if (ready.wait_for(kLibraryWait) == std::future_status::ready)
        libraryLoaded(ready.get());
}

// Takes the first library handed over and fills the grid; only a demo library shows the subtitle.
void UIImagePickerController::Screen::libraryLoaded(const PhotoLibraryPtr& library)
{
    if (m_library)
        return; // the main-queue hand-over after the picker already had it
    m_library = library;
    m_loading = false;
    if (library->isDemoLibrary()) {
        m_subtitle->setText("Demo Library");
        m_subtitle->setHidden(false);
        if (auto owner = m_owner.lock())
            if (owner->isViewLoaded())
                owner->view()->setNeedsLayout();
    }
    showItems();
}

void UIImagePickerController::Screen::mediaTypesChanged()
{
    auto owner = m_owner.lock();
    if (!owner)
        return;
    m_title->setText(offers(*owner, kUTTypeImage) ? "Photos" : "Videos");
    if (m_library)
        showItems();
}

// Rebuilds m_items from the library, keeping the library's order, with only the kinds the picker
// now offers, then reloads the grid and the messages.
void UIImagePickerController::Screen::showItems()
{
    auto owner = m_owner.lock();
    if (!owner || !m_library)
        return;
    const bool images = offers(*owner, kUTTypeImage), movies = offers(*owner, kUTTypeMovie);
    m_items.clear();
    for (const auto& item : m_library->items())
        if ((item.kind == PhotoLibrary::MediaKind::Image && images) || (item.kind == PhotoLibrary::MediaKind::Movie && movies))
            m_items.push_back(item);
    m_grid->reloadWithCount(m_items.size());
    updateMessages();
}

// Three states: loading, an empty result (with a line naming the library folder when it has a
// path, such as "Videos you put in <folder> appear here."), or items shown with no message. A
// label without text is hidden.
void UIImagePickerController::Screen::updateMessages()
{
    auto owner = m_owner.lock();
    if (m_loading) {
        m_message->setText("Loading…");
        m_detail->setText(std::nullopt);
    } else if (m_items.empty() && owner) {
        const bool images = offers(*owner, kUTTypeImage), movies = offers(*owner, kUTTypeMovie);
        m_message->setText(images && movies ? "No Photos or Videos" : movies ? "No Videos" : "No Photos");
        const std::string folder = m_library ? m_library->path() : std::string();
        const std::string what = images && movies ? "Photos and videos" : movies ? "Videos" : "Photos";
        m_detail->setText(folder.empty() ? std::optional<std::string>()
                                         : std::optional<std::string>(what + " you put in " + folder + " appear here."));
    } else {
        m_message->setText(std::nullopt);
        m_detail->setText(std::nullopt);
    }
    m_message->setHidden(!m_message->text());
    m_detail->setHidden(!m_detail->text());
}

// Example: a 97.5-point cell at scale 3 needs ceil(292.5) = 293 pixels; the result is never below
// 1.
size_t UIImagePickerController::Screen::thumbnailPixelSide() const
{
    const CGFloat scale = std::max<CGFloat>(1, UIScreen::mainScreen()->scale());
    return size_t(std::max<CGFloat>(1, std::ceil(m_grid->cellSide() * scale)));
}

// A cell gets its item first, then a thumbnail: none for items marked not decodable or already
// found unreadable, the cache's thumbnail at once if it has one, otherwise an asynchronous request
// whose id the cell keeps so reuse can cancel it.
void UIImagePickerController::Screen::gridViewConfigureCell(PhotoLibraryGridView&,
                                                            const std::shared_ptr<PhotoLibraryGridCell>& cell, size_t index)
{
    if (index >= m_items.size())
        return;
    const PhotoLibrary::Item& item = m_items[index];
    cell->setItem(item);
    if (!item.decodable)
        return; // shown as unreadable already
    if (m_unreadable.count(item.path)) {
        cell->setUnreadable();
        return;
    }
    PhotoLibraryThumbnailCache& cache = PhotoLibraryThumbnailCache::shared();
    const size_t side = thumbnailPixelSide();
    const CGFloat scale = std::max<CGFloat>(1, UIScreen::mainScreen()->scale());
    // A cache hit also records what it tells: an unreadable file, or a video whose first frame was
    // decoded.
    if (auto thumbnail = cache.cachedThumbnail(item, side, scale)) {
        cell->setThumbnail(*thumbnail);
        if (thumbnail->unreadable())
            m_unreadable.insert(item.path);
        else if (item.kind == PhotoLibrary::MediaKind::Movie)
            m_readableMovies.insert(item.path);
        return;
    }
    std::weak_ptr<PhotoLibraryGridCell> weakCell = cell;
    std::weak_ptr<Screen> weakScreen = shared_from_this();
    const std::string path = item.path;
    // Path and modification time together identify the item the request was for, so a changed file
    // at the same path does not count as the same item.
    const int64_t modified = item.modificationTime;
    const bool movie = item.kind == PhotoLibrary::MediaKind::Movie;
    cell->setPendingRequest(cache.requestThumbnail(
        item, side, scale, [weakCell, weakScreen, path, modified, movie](const PhotoLibraryThumbnailCache::Thumbnail& thumbnail) {
            // The Screen's sets are updated even when the cell has since moved on, so later taps
            // and cells still profit from the result.
            if (auto screen = weakScreen.lock()) {
                if (thumbnail.unreadable())
                    screen->m_unreadable.insert(path);
                else if (movie)
                    screen->m_readableMovies.insert(path);
            }
            auto cell = weakCell.lock();
            // A cell reused for another item meanwhile keeps what it shows now.
            if (!cell || !cell->item() || cell->item()->path != path || cell->item()->modificationTime != modified)
                return;
            cell->setPendingRequest(0);
            cell->setThumbnail(thumbnail);
        }));
}

// Cancels the thumbnail the cell was waiting for; 0 means the cell has no pending request.
void UIImagePickerController::Screen::gridViewWillReuseCell(PhotoLibraryGridView&, const std::shared_ptr<PhotoLibraryGridCell>& cell)
{
    if (cell->pendingRequest())
        PhotoLibraryThumbnailCache::shared().cancelRequest(cell->pendingRequest());
    cell->setPendingRequest(0);
}

// Taps are ignored while a pick is opening or a video exporting, while the picker is being
// dismissed, and when its view is not in a window.
bool UIImagePickerController::Screen::takesTaps() const
{
    auto owner = m_owner.lock();
    return owner && !m_export && !m_pick && !owner->isBeingDismissed() && owner->isViewLoaded() && owner->view()->window();
}

// Logs the reason and remembers the path; cells on screen change at once, and cells set up later
// see it through m_unreadable.
void UIImagePickerController::Screen::markUnreadable(const PhotoLibrary::Item& item, const std::string& reason)
{
    NSLog("image picker: cannot open %s: %s", item.path.c_str(), reason.c_str());
    m_unreadable.insert(item.path);
    for (const auto& cell : m_grid->visibleCells())
        if (cell->item() && cell->item()->path == item.path)
            cell->setUnreadable();
}

void UIImagePickerController::Screen::gridViewDidSelectItemAtIndex(PhotoLibraryGridView&, size_t index)
{
    if (index >= m_items.size() || !takesTaps())
        return;
    // A copy, because showItems may rebuild m_items while the pick is opening.
    const PhotoLibrary::Item item = m_items[index];
    if (!item.decodable || m_unreadable.count(item.path))
        return;
    open(item, item.kind == PhotoLibrary::MediaKind::Image ? "Opening Photo…" : "Opening Video…");
}

// Opens the item on a background queue. A photo is read through readItemFile and decoded with the
// pick's cancel flag; a video is opened by descriptor and, unless already known readable, its
// first frame is decoded through that descriptor. The result is posted to the main queue with the
// pick number unless the pick was cancelled.
void UIImagePickerController::Screen::open(const PhotoLibrary::Item& item, const char* message)
{
    // Example: the first tap makes m_lastPick and m_pick 1; a later tap, after that pick ended,
    // uses 2.
    const uint64_t pick = m_pick = ++m_lastPick;
    auto cancelled = m_pickCancelled = std::make_shared<std::atomic<bool>>(false);
    setPreparing(message);
    const bool checkMovie = item.kind == PhotoLibrary::MediaKind::Movie && !m_readableMovies.count(item.path);
    std::weak_ptr<Screen> weak = shared_from_this();
    dispatch_async(dispatch_get_global_queue(QOS_CLASS_USER_INITIATED, 0), [weak, item, pick, cancelled, checkMovie] {
        Opened result;
        try {
            if (item.kind == PhotoLibrary::MediaKind::Image) {
                // Read through the descriptor that was checked to lie inside the library.
                NSDataPtr data = PhotoLibraryThumbnailer::readItemFile(item, result.error);
                if (data && !cancelled->load()) {
                    imagecodec::DecodeOptions options;
                    options.cancelled = cancelled.get();
                    imagecodec::DecodedImage decoded = imagecodec::decodeImage(data->bytes(), data->length(), options);
                    result.image = decoded.image;
                    result.orientation = decoded.orientation;
                    result.error = decoded.error;
                }
            } else {
                const int fd = PhotoLibrary::openItem(item, result.error, &result.moviePath);
                if (fd >= 0) {
                    // Its thumbnail may not be made yet: make sure there is a video to hand over.
                    if (checkMovie && !cancelled->load()) {
                        // Going through the descriptor's /proc path checks the very file openItem
                        // opened, not whatever its path names by the time it is read.
                        auto check = PhotoLibraryThumbnailer::firstFrameOfMovie("/proc/self/fd/" + std::to_string(fd), 1);
                        if (!check.image) {
                            result.error = check.error;
                            result.moviePath.clear();
                        }
                    }
                    ::close(fd);
                }
            }
        } catch (const std::exception& e) {
            // An exception discards any partial result and keeps only its message as the error.
            result = Opened{};
            result.error = e.what();
        }
        // A cancelled pick posts nothing; stopOpening has already hidden the panel.
        if (cancelled->load())
            return;
        dispatch_async(dispatch_get_main_queue(), [weak, item, pick, result] {
            if (auto screen = weak.lock())
                screen->opened(pick, item, result);
        });
    });
}

// Ends the current pick, whether finished or cancelled: the flag stops its background work, and
// m_pick of 0 makes any late result stale and lets taps through again.
void UIImagePickerController::Screen::stopOpening()
{
    if (m_pickCancelled)
        m_pickCancelled->store(true);
    m_pickCancelled = nullptr;
    m_pick = 0;
    setPreparing(nullptr);
}

// A result counts only for the current pick and only while the picker is still on screen. A photo
// becomes an image of scale 1 with its file's orientation; a video is handed over as a file URL
// with the passthrough preset, and is otherwise exported first, an empty preset meaning highest
// quality.
void UIImagePickerController::Screen::opened(uint64_t pick, const PhotoLibrary::Item& item, const Opened& result)
{
    if (pick != m_pick)
        return; // cancelled, or the picker went meanwhile
    stopOpening();
    auto owner = m_owner.lock();
    if (!owner || owner->isBeingDismissed() || !owner->isViewLoaded() || !owner->view()->window())
        return;
    if (item.kind == PhotoLibrary::MediaKind::Image) {
        if (!result.image) {
            markUnreadable(item, result.error);
            return;
        }
        UIImagePtr image = std::make_shared<UIImage>(result.image, 1, UIImageOrientationFromCGImagePropertyOrientation(result.orientation));
        finish({{UIImagePickerControllerMediaType, std::string(kUTTypeImage)}, {UIImagePickerControllerOriginalImage, image}});
        return;
    }
    if (result.moviePath.empty()) {
        markUnreadable(item, result.error);
        return;
    }
    m_readableMovies.insert(item.path);
    // The file that was checked, not whatever a link in the library names by now.
    NSURLPtr url = NSURL::fileURLWithPath(result.moviePath, false);
    if (!url)
        return;
    if (owner->videoExportPreset() == AVAssetExportPresetPassthrough) {
        finish({{UIImagePickerControllerMediaType, std::string(kUTTypeMovie)}, {UIImagePickerControllerMediaURL, url}});
        return;
    }
    exportMovie(item, url, owner->videoExportPreset().empty() ? AVAssetExportPresetHighestQuality : owner->videoExportPreset());
}

// Exports with the controller's preset, falling back to highest quality when no session can be
// made for it. The output is named from a counter and the source's name, so the second export of
// clip.mov is written as picked-2-clip.mp4 in the temporary folder.
void UIImagePickerController::Screen::exportMovie(const PhotoLibrary::Item& item, const NSURLPtr& url, std::string preset)
{
    AVURLAssetPtr asset = AVURLAsset::assetWithURL(url);
    AVAssetExportSessionPtr session = AVAssetExportSession::initWithAsset(asset, preset);
    if (!session && preset != AVAssetExportPresetHighestQuality) {
        NSLog("image picker: cannot export with the preset \"%s\"; using \"%s\"", preset.c_str(),
              AVAssetExportPresetHighestQuality);
        session = AVAssetExportSession::initWithAsset(asset, AVAssetExportPresetHighestQuality);
    }
    NSURLPtr folder = NSFileManager::defaultManager()->temporaryDirectory();
    if (!session || !folder) {
        markUnreadable(item, session ? "no temporary folder to export into" : "the video cannot be exported");
        return;
    }
    // Shared by all pickers in the process, so two exports never pick the same name.
    static std::atomic<unsigned> exports{0};
    const std::string base = url->URLByDeletingPathExtension()->lastPathComponent();
    NSURLPtr output = folder->URLByAppendingPathComponent("picked-" + std::to_string(++exports) + "-" + base + ".mp4", false);
    if (!output) {
        markUnreadable(item, "no name to export to");
        return;
    }
    session->setOutputURL(output);
    session->setOutputFileType(AVFileTypeMPEG4);
    m_export = session;
    setPreparing("Preparing Video…");
    std::weak_ptr<Screen> weak = shared_from_this();
    // Nothing here fixes the thread the completion runs on, so it hops to the main queue before
    // touching the Screen.
    session->exportAsynchronouslyWithCompletionHandler([weak, session, output] {
        dispatch_async(dispatch_get_main_queue(), [weak, session, output] {
            if (auto screen = weak.lock())
                screen->exportFinished(session, output);
        });
    });
}

// Ignores a session that is no longer m_export, such as one Cancel already dropped. A failed
// export is only logged; the picker stays up for another tap.
void UIImagePickerController::Screen::exportFinished(const AVAssetExportSessionPtr& session, const NSURLPtr& output)
{
    if (session != m_export)
        return;
    m_export = nullptr;
    setPreparing(nullptr);
    if (session->status() == AVAssetExportSessionStatusCompleted) {
        finish({{UIImagePickerControllerMediaType, std::string(kUTTypeMovie)}, {UIImagePickerControllerMediaURL, output}});
    } else if (session->status() != AVAssetExportSessionStatusCancelled) {
        NSErrorPtr error = session->error();
        NSLog("image picker: cannot prepare the video: %s",
              error ? error->localizedDescription().c_str() : "the export failed");
    }
}

// A null message hides the panel; otherwise it shows the message and is raised above every other
// subview of the root.
void UIImagePickerController::Screen::setPreparing(const char* message)
{
    m_preparing->setHidden(!message);
    if (!message)
        return;
    m_preparingLabel->setText(std::string(message));
    m_preparing->superview()->bringSubviewToFront(m_preparing);
}

// A delegate that answers the finish selector gets the info and is in charge of dismissing;
// otherwise the picker dismisses itself and the info is lost.
void UIImagePickerController::Screen::finish(const NSDictionary& info)
{
    auto owner = m_owner.lock();
    if (!owner)
        return;
    auto delegate = owner->delegate();
    if (delegate && delegate->respondsToSelector(kDidFinishSelector))
        delegate->imagePickerControllerDidFinishPickingMediaWithInfo(owner, info);
    else
        owner->dismissViewControllerAnimated(true);
}

// Also reached from the accessibility escape with a null sender. While the picker is being
// dismissed it does nothing, so the delegate hears of the cancel at most once from here.
void UIImagePickerController::Screen::cancel(const std::shared_ptr<UIButton>&)
{
    auto owner = m_owner.lock();
    if (!owner || owner->isBeingDismissed())
        return;
    if (m_pick)
        stopOpening(); // what it opens is dropped
    if (m_export) {
        // Moved out before cancelling, so the export's late completion no longer matches m_export
        // and is ignored.
        AVAssetExportSessionPtr session = std::move(m_export);
        session->cancelExport();
        setPreparing(nullptr);
    }
    auto delegate = owner->delegate();
    if (delegate && delegate->respondsToSelector(kDidCancelSelector))
        delegate->imagePickerControllerDidCancel(owner);
    else
        owner->dismissViewControllerAnimated(true);
}

// Offers photos only until setMediaTypes says otherwise.
UIImagePickerController::UIImagePickerController() : m_mediaTypes{kUTTypeImage} {}

// The escape gesture acts as Cancel; before the view has loaded there is no Screen and the gesture
// is not taken.
bool UIImagePickerController::accessibilityPerformEscape()
{
    if (!m_screen)
        return false;
    m_screen->cancel(nullptr);
    return true;
}

// The screen's background work and thumbnail completions hold it weakly: nothing to stop.
UIImagePickerController::~UIImagePickerController() = default;

// Keeps the recognised identifiers, as the canonical constants, in order of first mention and
// without duplicates; for example {movie, image, movie, "x"} becomes {movie, image}, with "x"
// logged. A list with nothing recognised becomes photos only.
void UIImagePickerController::setMediaTypes(const std::vector<std::string>& mediaTypes)
{
    std::vector<std::string> known;
    for (const std::string& type : mediaTypes) {
        const char* identifier = sameType(type, kUTTypeImage) ? kUTTypeImage : sameType(type, kUTTypeMovie) ? kUTTypeMovie : nullptr;
        if (!identifier) {
            NSLog("UIImagePickerController: media type \"%s\" is not offered", type.c_str());
            continue;
        }
        if (std::find(known.begin(), known.end(), identifier) == known.end())
            known.emplace_back(identifier);
    }
    if (known.empty()) {
        NSLog("UIImagePickerController: no media type that can be offered was given; offering photos");
        known.emplace_back(kUTTypeImage);
    }
    m_mediaTypes = std::move(known);
    if (m_screen)
        m_screen->mediaTypesChanged();
}

// Null until the view has loaded and, after that, until the library has arrived.
PhotoLibraryPtr UIImagePickerController::photoLibrary() const { return m_screen ? m_screen->library() : nullptr; }

// The Screen exists only from here on, so setMediaTypes before this just stores the list;
// shared_from_this needs the controller to be owned by a shared_ptr.
void UIImagePickerController::viewDidLoad()
{
    UIViewController::viewDidLoad();
    auto self = std::static_pointer_cast<UIImagePickerController>(shared_from_this());
    m_screen = std::make_shared<Screen>(self);
    m_screen->build(view());
    m_screen->startLoading();
}

// The base class lays out first, then the Screen places its views within the new bounds and safe
// area.
void UIImagePickerController::viewDidLayoutSubviews()
{
    UIViewController::viewDidLayoutSubviews();
    if (m_screen)
        m_screen->layout(view());
}
