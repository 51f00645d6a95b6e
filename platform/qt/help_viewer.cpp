/*
 * Shows help requests in one text browser window, made on the first request and reused while it
 * stays open. The request's file becomes a local URL with the anchor as its fragment; a page is
 * loaded only when the file differs from the one shown, and the view then scrolls to the anchor.
 */
#include "platform/qt/help_viewer.h"

#include "platform/user/help.h"

#include <QPointer>
#include <QTextBrowser>
#include <QUrl>

namespace platform::qt {
namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 520;

class TextBrowserViewer : public platform::user::HelpViewer {
  public:
    void show(const platform::user::HelpRequest& request) override {
        if (!browser_) {
            browser_ = new QTextBrowser;
            browser_->setAttribute(Qt::WA_DeleteOnClose);
            browser_->setWindowTitle("Quarn Help");
            browser_->setOpenExternalLinks(true);
            browser_->resize(kWidth, kHeight);
        }
        QUrl url = QUrl::fromLocalFile(QString::fromLocal8Bit(request.file.c_str()));
        url.setFragment(QString::fromUtf8(request.anchor.c_str()));
        if (browser_->source().adjusted(QUrl::RemoveFragment) != url.adjusted(QUrl::RemoveFragment))
            browser_->setSource(url);
        browser_->scrollToAnchor(url.fragment());
        browser_->show();
        browser_->raise();
        browser_->activateWindow();
    }
    void quit() override {
        if (browser_) browser_->close();
    }

  private:
    // Closing the window deletes the browser (WA_DeleteOnClose) and turns this pointer null, so
    // the next show makes a new one.
    QPointer<QTextBrowser> browser_;
};

} // namespace

void InstallHelpViewer() {
    static TextBrowserViewer viewer;
    platform::user::SetHelpViewer(&viewer);
}

} // namespace platform::qt
