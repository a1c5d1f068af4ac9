#pragma once
// What every object can be asked: whether it answers a message. Protocols whose methods a caller
// sends only "if the receiver responds" derive from this. An object answers every method of the
// protocols it adopts unless it says otherwise here, by the method's selector text
// ("qpPhotoEditorCanceled:").

#include <string_view>

class NSObjectProtocol {
public:
    virtual ~NSObjectProtocol() = default;
    virtual bool respondsToSelector(std::string_view selector) const { return true; }
};
