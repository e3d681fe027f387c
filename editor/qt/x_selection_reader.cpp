#include "editor/qt/x_selection_reader.h"

#include <poll.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kMaxFormats = 64;
constexpr uint32_t kMaxKeptBytes = 64u << 20;
constexpr uint32_t kMaxTargets = 1024;

struct TFree {
    void operator()(void* pointer) const { std::free(pointer); }
};
template <typename T>
using TReply = std::unique_ptr<T, TFree>;

// Targets that say something about the selection or stand for resources of the display; none of
// them is content to keep. TEXT and COMPOUND_TEXT come again from the text kept as UTF-8.
const char* const kNotContent[] = {"TARGETS",         "MULTIPLE", "TIMESTAMP",
                                   "SAVE_TARGETS",    "DELETE",   "INSERT_SELECTION",
                                   "INSERT_PROPERTY", "TEXT",     "COMPOUND_TEXT"};
const xcb_atom_t kResourceTargets[] = {XCB_ATOM_PIXMAP, XCB_ATOM_BITMAP,   XCB_ATOM_DRAWABLE,
                                       XCB_ATOM_WINDOW, XCB_ATOM_COLORMAP, XCB_ATOM_ATOM};

std::string Latin1ToUtf8(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        if (byte < 0x80) {
            out += ch;
        } else {
            out += static_cast<char>(0xC0 | (byte >> 6));
            out += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return out;
}

class TSelectionReader {
  public:
    explicit TSelectionReader(Clock::time_point deadline) : deadline_(deadline) {}
    ~TSelectionReader() {
        if (connection_ != nullptr) {
            xcb_disconnect(connection_);
        }
    }
    TSelectionReader(const TSelectionReader&) = delete;
    TSelectionReader& operator=(const TSelectionReader&) = delete;

    std::vector<TClipboardFormat> Read(const std::vector<std::string>& skip);

  private:
    enum class TState : uint8_t { Waiting, Incremental, Done, Failed };
    struct TRequest {
        std::string name;
        xcb_atom_t target = XCB_ATOM_NONE;
        xcb_atom_t property = XCB_ATOM_NONE;
        bool latin1 = false;
        TState state = TState::Waiting;
        std::string data;
    };

    bool Connect();
    std::vector<xcb_atom_t> Intern(const std::vector<std::string>& names);
    std::vector<std::string> NamesOf(const std::vector<xcb_atom_t>& atoms);
    std::vector<xcb_atom_t> Targets();
    std::vector<TRequest> Requests(const std::vector<std::string>& skip);
    void Fetch(std::vector<TRequest>& requests);
    void Convert(xcb_atom_t target, xcb_atom_t property);
    // The property's value appended to data (and the property deleted); false when it cannot
    // be read or would take the bytes kept beyond their bound.
    bool TakeProperty(xcb_atom_t property, std::string& data, xcb_atom_t* type);
    // The next event, or null once the deadline has passed or the connection failed.
    TReply<xcb_generic_event_t> NextEvent();

    const Clock::time_point deadline_;
    xcb_connection_t* connection_ = nullptr;
    xcb_screen_t* screen_ = nullptr;
    xcb_window_t window_ = XCB_WINDOW_NONE;
    xcb_atom_t clipboard_ = XCB_ATOM_NONE;
    xcb_atom_t targets_ = XCB_ATOM_NONE;
    xcb_atom_t incr_ = XCB_ATOM_NONE;
    xcb_atom_t utf8_ = XCB_ATOM_NONE;
    std::vector<xcb_atom_t> notContent_;
    std::vector<xcb_atom_t> properties_;
    uint32_t kept_ = 0;
};

bool TSelectionReader::Connect() {
    int screenNumber = 0;
    connection_ = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection_) != 0) {
        return false;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i) {
        xcb_screen_next(&screens);
    }
    screen_ = screens.data;
    if (screen_ == nullptr) {
        return false;
    }
    std::vector<std::string> names = {"CLIPBOARD", "TARGETS", "INCR", "UTF8_STRING"};
    names.insert(names.end(), std::begin(kNotContent), std::end(kNotContent));
    for (size_t i = 0; i < kMaxFormats; ++i) {
        names.push_back("KORVEL_SELECTION_" + std::to_string(i));
    }
    const std::vector<xcb_atom_t> atoms = Intern(names);
    if (std::find(atoms.begin(), atoms.end(), XCB_ATOM_NONE) != atoms.end()) {
        return false;
    }
    clipboard_ = atoms[0];
    targets_ = atoms[1];
    incr_ = atoms[2];
    utf8_ = atoms[3];
    notContent_.assign(atoms.begin() + 4, atoms.begin() + 4 + std::size(kNotContent));
    notContent_.insert(notContent_.end(), std::begin(kResourceTargets), std::end(kResourceTargets));
    properties_.assign(atoms.end() - kMaxFormats, atoms.end());
    window_ = xcb_generate_id(connection_);
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen_->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, screen_->root_visual, XCB_CW_EVENT_MASK,
                      &events);
    return true;
}

std::vector<xcb_atom_t> TSelectionReader::Intern(const std::vector<std::string>& names) {
    std::vector<xcb_intern_atom_cookie_t> cookies;
    for (const std::string& name : names) {
        cookies.push_back(
            xcb_intern_atom(connection_, 0, static_cast<uint16_t>(name.size()), name.c_str()));
    }
    std::vector<xcb_atom_t> atoms;
    for (const xcb_intern_atom_cookie_t& cookie : cookies) {
        const TReply<xcb_intern_atom_reply_t> reply(
            xcb_intern_atom_reply(connection_, cookie, nullptr));
        atoms.push_back(reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE});
    }
    return atoms;
}

std::vector<std::string> TSelectionReader::NamesOf(const std::vector<xcb_atom_t>& atoms) {
    std::vector<xcb_get_atom_name_cookie_t> cookies;
    for (const xcb_atom_t atom : atoms) {
        cookies.push_back(xcb_get_atom_name(connection_, atom));
    }
    std::vector<std::string> names;
    for (const xcb_get_atom_name_cookie_t& cookie : cookies) {
        const TReply<xcb_get_atom_name_reply_t> reply(
            xcb_get_atom_name_reply(connection_, cookie, nullptr));
        names.emplace_back(
            reply ? std::string(xcb_get_atom_name_name(reply.get()),
                                static_cast<size_t>(xcb_get_atom_name_name_length(reply.get())))
                  : std::string());
    }
    return names;
}

void TSelectionReader::Convert(xcb_atom_t target, xcb_atom_t property) {
    xcb_convert_selection(connection_, window_, clipboard_, target, property, XCB_CURRENT_TIME);
}

TReply<xcb_generic_event_t> TSelectionReader::NextEvent() {
    for (;;) {
        if (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            return TReply<xcb_generic_event_t>(event);
        }
        if (xcb_connection_has_error(connection_) != 0) {
            return nullptr;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now()).count();
        if (left <= 0) {
            return nullptr;
        }
        pollfd watch{xcb_get_file_descriptor(connection_), POLLIN, 0};
        if (::poll(&watch, 1, static_cast<int>(left)) < 0 && errno != EINTR) {
            return nullptr;
        }
    }
}

bool TSelectionReader::TakeProperty(xcb_atom_t property, std::string& data, xcb_atom_t* type) {
    const uint32_t room = kMaxKeptBytes - kept_;
    const TReply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(connection_,
                               xcb_get_property(connection_, 1, window_, property,
                                                XCB_GET_PROPERTY_TYPE_ANY, 0, room / 4 + 1),
                               nullptr));
    if (!reply || reply->bytes_after != 0) {
        return false;
    }
    const auto length = static_cast<uint32_t>(xcb_get_property_value_length(reply.get()));
    if (length > room) {
        return false;
    }
    data.append(static_cast<const char*>(xcb_get_property_value(reply.get())), length);
    kept_ += length;
    if (type != nullptr) {
        *type = reply->type;
    }
    return true;
}

std::vector<xcb_atom_t> TSelectionReader::Targets() {
    Convert(targets_, properties_[0]);
    xcb_flush(connection_);
    while (TReply<xcb_generic_event_t> event = NextEvent()) {
        if ((event->response_type & 0x7F) != XCB_SELECTION_NOTIFY) {
            continue;
        }
        const auto* notify = reinterpret_cast<const xcb_selection_notify_event_t*>(event.get());
        if (notify->requestor != window_ || notify->target != targets_) {
            continue;
        }
        if (notify->property == XCB_ATOM_NONE) {
            return {};
        }
        const TReply<xcb_get_property_reply_t> reply(
            xcb_get_property_reply(connection_,
                                   xcb_get_property(connection_, 1, window_, notify->property,
                                                    XCB_ATOM_ATOM, 0, kMaxTargets),
                                   nullptr));
        if (!reply || reply->type != XCB_ATOM_ATOM || reply->format != 32) {
            return {};
        }
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
        return std::vector<xcb_atom_t>(atoms,
                                       atoms + xcb_get_property_value_length(reply.get()) / 4);
    }
    return {};
}

std::vector<TSelectionReader::TRequest> TSelectionReader::Requests(
    const std::vector<std::string>& skip) {
    const std::vector<xcb_atom_t> targets = Targets();
    const std::vector<std::string> names = NamesOf(targets);
    std::vector<TRequest> requests;
    for (size_t i = 0; i < targets.size(); ++i) {
        const xcb_atom_t target = targets[i];
        const bool text = target == utf8_ || target == XCB_ATOM_STRING;
        TRequest request{text ? "text/plain" : names[i], target, XCB_ATOM_NONE,
                         target == XCB_ATOM_STRING};
        if (request.name.empty() ||
            std::find(notContent_.begin(), notContent_.end(), target) != notContent_.end() ||
            std::find(skip.begin(), skip.end(), request.name) != skip.end()) {
            continue;
        }
        auto same = std::find_if(requests.begin(), requests.end(),
                                 [&](const TRequest& r) { return r.name == request.name; });
        if (same != requests.end()) {
            // The text goes as UTF-8 where the owner offers it so.
            if (target == utf8_) {
                *same = request;
            }
            continue;
        }
        if (requests.size() < kMaxFormats) {
            requests.push_back(request);
        }
    }
    for (size_t i = 0; i < requests.size(); ++i) {
        requests[i].property = properties_[i];
    }
    return requests;
}

// Every request is made at once, each into a property of its own, so that a format the owner
// keeps back holds up none of the others.
void TSelectionReader::Fetch(std::vector<TRequest>& requests) {
    for (const TRequest& request : requests) {
        Convert(request.target, request.property);
    }
    xcb_flush(connection_);
    auto open = [&] {
        return std::any_of(requests.begin(), requests.end(), [](const TRequest& r) {
            return r.state == TState::Waiting || r.state == TState::Incremental;
        });
    };
    while (open()) {
        const TReply<xcb_generic_event_t> event = NextEvent();
        if (!event) {
            return;
        }
        const uint8_t kind = event->response_type & 0x7F;
        if (kind == XCB_SELECTION_NOTIFY) {
            const auto* notify = reinterpret_cast<const xcb_selection_notify_event_t*>(event.get());
            auto request = std::find_if(requests.begin(), requests.end(), [&](const TRequest& r) {
                return r.state == TState::Waiting && r.target == notify->target &&
                       (notify->property == r.property || notify->property == XCB_ATOM_NONE);
            });
            if (notify->requestor != window_ || request == requests.end()) {
                continue;
            }
            xcb_atom_t type = XCB_ATOM_NONE;
            if (notify->property == XCB_ATOM_NONE ||
                !TakeProperty(request->property, request->data, &type)) {
                request->state = TState::Failed;
            } else if (type == incr_) {
                // Taking the property asked the owner for the first piece.
                kept_ -= static_cast<uint32_t>(request->data.size());
                request->data.clear();
                request->state = TState::Incremental;
            } else {
                request->state = TState::Done;
            }
        } else if (kind == XCB_PROPERTY_NOTIFY) {
            const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event.get());
            auto request = std::find_if(requests.begin(), requests.end(), [&](const TRequest& r) {
                return r.state == TState::Incremental && r.property == change->atom;
            });
            if (change->window != window_ || change->state != XCB_PROPERTY_NEW_VALUE ||
                request == requests.end()) {
                continue;
            }
            const size_t before = request->data.size();
            if (!TakeProperty(request->property, request->data, nullptr)) {
                request->state = TState::Failed;
            } else if (request->data.size() == before) {
                request->state = TState::Done;  // an empty piece ends the transfer
            }
        }
    }
}

std::vector<TClipboardFormat> TSelectionReader::Read(const std::vector<std::string>& skip) {
    if (!Connect()) {
        return {};
    }
    const TReply<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
        connection_, xcb_get_selection_owner(connection_, clipboard_), nullptr));
    if (!owner || owner->owner == XCB_WINDOW_NONE) {
        return {};
    }
    std::vector<TRequest> requests = Requests(skip);
    Fetch(requests);
    std::vector<TClipboardFormat> formats;
    for (TRequest& request : requests) {
        if (request.state == TState::Done) {
            formats.push_back({std::move(request.name), request.latin1 ? Latin1ToUtf8(request.data)
                                                                       : std::move(request.data)});
        }
    }
    return formats;
}

}  // namespace

std::vector<TClipboardFormat> ReadXClipboard(Clock::time_point deadline,
                                             const std::vector<std::string>& skip) {
    return TSelectionReader(deadline).Read(skip);
}
