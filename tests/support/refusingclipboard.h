#pragma once

#include "menubar/clipboardfiles.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace testsupport {

// The clipboard as an X server that keeps another program the owner: the
// first `refusals` items handed over are taken and dropped, the clipboard
// keeping what it held; later ones go on the clipboard. In place for its
// lifetime.
class RefusingClipboard
{
public:
    explicit RefusingClipboard(int refusals) : m_refusals(refusals)
    {
        ClipboardFiles::setClaim([this](QMimeData *item) {
            if (++m_attempts <= m_refusals) {
                delete item;
                return false;
            }
            QGuiApplication::clipboard()->setMimeData(item);
            return true;
        });
    }
    ~RefusingClipboard() { ClipboardFiles::setClaim({}); }
    RefusingClipboard(const RefusingClipboard &) = delete;
    RefusingClipboard &operator=(const RefusingClipboard &) = delete;

    [[nodiscard]] int attempts() const { return m_attempts; }

private:
    int m_refusals;
    int m_attempts = 0;
};

} // namespace testsupport
