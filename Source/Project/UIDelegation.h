#pragma once

// How code below the user interface reaches it: the hooks the user interface installs (the
// run of the process itself is Startup/RunDelegation.h).

#include <QJsonObject>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>

class QByteArray;
class QImage;
class YCommand;
class YZipWriter;
class YVariable;

namespace Kv
{
class CDensityInstance;
} // namespace Kv

namespace UIDelegation
{

// The answer to a network request: whether it succeeded, and the reply text (UTF-8).
using FNetworkReply = void (*)(bool bSuccess, const char* szReply);
// The main window's network request service, installed by the window (null: none). It
// sends the request to the address with the body and answers through the reply callback
// later, on a thread of its choosing; the flag's meaning is the service's own.
using FNetworkRequestService =
    std::function<void(const QString& strAddress, QJsonObject& oBody, FNetworkReply fnReply, bool bFlag)>;
void SetNetworkRequestService(FNetworkRequestService fnService);

// Hands a network request of an app's managed code to the service. Without one (runs
// without a window) the reply callback is answered at once, in the calling thread, with
// failure and a text that says why, so the app never waits for an answer that cannot come.
void DelegateCSharpNetworkRequest(const QString& strAddress, QJsonObject& oBody, FNetworkReply fnReply,
                                  bool bFlag);

// Shows the instance's density field in the main window's project display (an empty pointer
// shows none), through the hook the window installs; nothing without a window.
using FShowDensity = std::function<void(const std::shared_ptr<Kv::CDensityInstance>& poInstance)>;
void SetShowDensity(FShowDensity fnShow);
void delegateShowDensity(const std::shared_ptr<Kv::CDensityInstance>& poInstance);

// Makes the root UI element a receiver of the variable, so that its changes reach the UI,
// through the hook the window installs; nothing without a window.
using FAddRootElementReceiver = std::function<void(const std::shared_ptr<YVariable>& poVariable)>;
void SetAddRootElementReceiver(FAddRootElementReceiver fnAdd);
void delegateAddYRootElementReceiver(const std::shared_ptr<YVariable>& poVariable);

// Checks that the body is JSON text holding an object and hands the request to the service
// (as DelegateCSharpNetworkRequest does, flag false); true when handed on. Otherwise logs
// "Invalid JSON" or "Document is not an object" under "Request Error" and answers false
// without calling the reply callback.
bool bDelegateSendNetworkRequest(const char* szAddress, const char* szBody, FNetworkReply fnReply);

// What the main window installs to run a command on its root element: it runs the command
// on the main thread without making the caller wait (null: no window).
using FRootCommandRunner = std::function<void(std::shared_ptr<YCommand> poCommand)>;
void SetRootCommandRunner(FRootCommandRunner fnRunner);

// Parses the text as one statement (no default receiver) in the calling thread and hands
// the command to the root element's runner without waiting; a text that is no statement is
// ignored. Without a window the command cannot run: the error "ExecuteCommand: this run has
// no main window; not executed: " and the text is reported, so an app never takes a
// dropped command for a done one.
void DelegateRootExecuteCommand(const char* szStatement);

// Renders the project display into an image of the size (the display's RenderToImage);
// installed by the window. False when there is no project display; true with a null image
// when the render failed (its error is set).
using FRenderView = std::function<bool(QImage& oImage, int nWidth, int nHeight)>;
void SetRenderView(FRenderView fnRender);

// A square picture of the project display, nSize pixels on a side, as nSize x nSize 16-bit
// records (low byte first: red's top five bits at 15-11, green's at 10-6, bit 5 zero, blue's
// at 4-0), the top row first and each row from right to left; pabPixels holds exactly these
// afterwards. False, with pabPixels unchanged, while there is no project display to render
// (runs without a window), for a size below 1, or when the render failed.
bool bDelegateGenerateThumbnail(QByteArray* pabPixels, int nSize);
// Renders the project display at the size, encodes it in the format named by the entry
// name's ending (after the last ".") and adds it to the archive under the lock. False while
// there is no project display, when the render or the encoding failed or the archive refused
// the entry.
bool bDelegateAddScreenshot(const QString& strEntry, int nWidth, int nHeight, YZipWriter* poZip,
                            std::mutex* poLock);

} // namespace UIDelegation
