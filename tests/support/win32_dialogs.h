#pragma once
// Answers the next modal dialog of this thread from inside its own message loop: a timer finds
// the dialog by caption, notes the texts of its controls and presses a button. Bounded: after
// about ten seconds it cancels whatever dialog is open, so a test never hangs.
#include <windows.h>

#include <string>
#include <vector>

namespace kadmar::test {

class DialogAnswer {
  public:
    DialogAnswer(std::wstring caption, int button) : caption_(std::move(caption)), button_(button) {
        current() = this;
        timer_ = SetTimer(nullptr, 0, 50, &tick);
    }
    ~DialogAnswer() {
        if (timer_ != 0) KillTimer(nullptr, timer_);
        current() = nullptr;
    }
    DialogAnswer(const DialogAnswer&) = delete;
    DialogAnswer& operator=(const DialogAnswer&) = delete;

    bool seen() const { return seen_; }
    const std::vector<std::wstring>& texts() const { return texts_; }
    bool has_text(const std::wstring& t) const {
        for (const auto& s : texts_)
            if (s == t) return true;
        return false;
    }

  private:
    static DialogAnswer*& current() {
        static DialogAnswer* d = nullptr;
        return d;
    }
    static std::wstring text_of(HWND h) {
        wchar_t buf[1024] = {};
        GetWindowTextW(h, buf, 1024);
        return buf;
    }
    static BOOL CALLBACK find(HWND h, LPARAM lp) {
        auto* d = reinterpret_cast<DialogAnswer*>(lp);
        wchar_t cls[64] = {};
        GetClassNameW(h, cls, 64);
        if (std::wstring(cls) != L"#32770" || !IsWindowVisible(h)) return TRUE;
        if (d->giving_up_ || text_of(h) == d->caption_) d->found_ = h;
        return d->found_ == nullptr;
    }
    static BOOL CALLBACK collect(HWND h, LPARAM lp) {
        reinterpret_cast<DialogAnswer*>(lp)->texts_.push_back(text_of(h));
        return TRUE;
    }
    static void CALLBACK tick(HWND, UINT, UINT_PTR id, DWORD) {
        DialogAnswer* d = current();
        if (d == nullptr || d->timer_ != id) return;
        d->giving_up_ = ++d->ticks_ > 200;
        d->found_ = nullptr;
        EnumThreadWindows(GetCurrentThreadId(), &find, reinterpret_cast<LPARAM>(d));
        if (d->found_ == nullptr) return;
        KillTimer(nullptr, d->timer_);
        d->timer_ = 0;
        if (!d->giving_up_) {
            d->seen_ = true;
            EnumChildWindows(d->found_, &collect, reinterpret_cast<LPARAM>(d));
        }
        PostMessageW(d->found_, WM_COMMAND, d->giving_up_ ? IDCANCEL : d->button_, 0);
    }

    std::wstring caption_;
    int button_;
    UINT_PTR timer_ = 0;
    int ticks_ = 0;
    bool giving_up_ = false;
    bool seen_ = false;
    HWND found_ = nullptr;
    std::vector<std::wstring> texts_;
};

}  // namespace kadmar::test
