#pragma once
// Something the share kit can send: a photo content or a video content.

class SnapContent {
public:
    virtual ~SnapContent();

protected:
    SnapContent() = default;
};
