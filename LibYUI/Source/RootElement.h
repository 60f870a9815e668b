#pragma once

// The one OpenGL widget through which the element tree reaches Qt, and the root element of
// that tree. It answers what elements forward (sets by name, frame requests, scripts, styles,
// the UI scale, the clip stack), routes commands to the application, to elements and to UI
// timers, turns Qt's input into pointer and key events of the tree, and paints every frame.
//
// GUI thread only, except RequestRepaint, which any thread may call.

#include "Element.h"
#include "HotkeyList.h"
#include "Runtime/Script.h"
#include "TooltipPanel.h"

#include <QMenuBar>
#include <QOpenGLWidget>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QXmlStreamAttributes>

#include <map>
#include <memory>
#include <vector>

class YUITimer;

class YRootElement : public QOpenGLWidget, public YElement, public IYScriptExecutor, public YBroadcaster
{
    Q_OBJECT
public:
    // Broadcast once the GL context is ready (the main window loads the UI then).
    static constexpr EMessage eGLInitialized = EMessage(5);

    // ppxShared: where the owner keeps its shared pointer to the root (others reach the root
    // through it); poCommandExecutor: the receiver of application commands (may be null).
    YRootElement(std::shared_ptr<YRootElement>* ppxShared, QWidget* poParent,
                 IYCommandExecutor* poCommandExecutor);
    ~YRootElement() override;

    QSize sizeHint() const override { return QSize(800, 600); }
    QSize minimumSizeHint() const override { return QSize(50, 50); }

    // ---- Commands ----
    void ExecuteCommand(const YCommand& oCommand, const YEnvironment* poEnvironment) override;
    void ExecuteCommandInContext(const YCommand& oCommand, YElement* poContext,
                                 const YEnvironment* poEnvironment) override;
    void RunScript(const YScript& oScript, YElement* poContext, const YEnvironment* poEnvironment) override;
    void RunScript(const YScript& oScript, const YEnvironment* poEnvironment) override;
    // "Start", "Stop" and "SetInterval" (milliseconds) for the timer.
    void ExecuteTimerCommand(YUITimer& oTimer, const YCommand& oCommand, const YEnvironment* poEnvironment);
    // Whether the receiver belongs to the application ("Application", "Project", "Printer",
    // or beginning with "CSharp", any case).
    static bool bIsApplicationReceiver(const QString& strReceiver);

    // ---- UI XML ----
    // Replaces the whole interface with the UI file at strPath. Modes: 0 searches plain
    // files too, 1 reads through the asset manager only (an asset archive is open), 2 loads
    // the developer shell ("DevShell.xml") with "DevShell.MainFile" set to the path. The
    // texts and the menu bar stay.
    void LoadUIFile(const QString& strPath, int iMode);
    // The engine's UI defaults ("UI/Defaults.xml" of the resources): the palette colours,
    // styles and colour, image and font sets that the engine's own display and generated
    // panels name. Read by the first LoadUIFile and kept beneath the app's registries across
    // loads: a name the app defines is the app's, any other falls back to the defaults.
    void LoadEngineDefaults();
    // Reads one UI file into poParent. strReplace ("key=value,..."): every "{key}" in the
    // file's text becomes the value before the text is parsed. A file already being read
    // (an include cycle) and one whose elements would nest deeper than nMaxXmlDepth below
    // the root are not read; a warning names them.
    void LoadUIXml(YElement* poParent, const QString& strPath, bool bSearch, const QString& strReplace);
    // The deepest element nesting of the interface: the element factories and the walks
    // over the tree recurse once per level.
    static constexpr int nMaxXmlDepth = 2000;
    // Consumes a root-level element (Include, Variable, Timer, Palette, ColorSet, ImageSet,
    // Font, Style, Hotkey, MenuBar; any case) met under poParent; false for any other.
    bool bHandleSpecialElement(QXmlStreamReader& oReader, YElement* poParent);
    // Stores the Style element the reader stands on and its nested styles, each carrying
    // what the enclosing ones set.
    void ParseStyle(QXmlStreamReader& oReader, const QXmlStreamAttributes& oInherited);
    // Merges the styles that "style" names into the attributes: own attributes win over all,
    // a style named later wins over one named earlier.
    void ApplyStyles(QXmlStreamAttributes& oAttributes);
    // Appends the style's attributes that the element does not set, except "name" (any case).
    static void MergeStyleAttributes(const QXmlStreamAttributes& oStyle, QXmlStreamAttributes& oAttributes);
    // The placeholder map of a replacement list: "{key}" to value, split at the first and
    // second "=", nothing trimmed; items without "=" are ignored.
    static std::map<QString, QString> mapReplacements(const QString& strReplace);
    const QString& strUIFolder() const { return m_strUIFolder; }
    // The app's style of that name, else the engine's default; null when neither exists.
    const QXmlStreamAttributes* poStyle(const QString& strName) const;
    YHotkeyList& oHotkeys() { return m_oHotkeys; }
    size_t nTimers() const { return m_mapTimers.size(); }

    // ---- Menu bar ----
    // Builds a new menu bar from the MenuBar element the reader stands on. Names of the bar
    // it replaces are dropped, so that the registries only ever name menus of the last bar.
    void ParseMenuBar(QXmlStreamReader& oReader);
    // The bar built last; whoever installs it (the main window) owns it.
    QMenuBar* poMenuBar() const { return m_poMenuBar; }
    void RenameMenuAction(const QString& strName, const QString& strText);
    void RenameMenuItem(const QString& strName, const QString& strText);
    void SetMenuActionVisible(const QString& strName, bool bVisible);
    void SetMenuItemVisible(const QString& strName, bool bVisible);
    void EnableMenuBar(bool bEnabled);

    // ---- What elements forward ----
    void Layout(const TYElementRect& rectAvailable) override;
    std::shared_ptr<YColorSet> poColorSet(const QString& strName) override;
    std::shared_ptr<YImageSet> poImageSet(const QString& strName, bool bWarn) override;
    std::shared_ptr<YFontSet> poFontSet(const QString& strName) override;
    void RequestLayout() override;
    QString strText(const QString& strKey) override;
    void RequestRepaint() override;
    void RequestPopupPaint() override;
    void ApplyStyle(QXmlStreamAttributes& oAttributes) override;
    float fUIScale() override { return m_fUIScale; }
    bool bPushClip(const TYElementRect& rectClip, bool bIntersect) override;
    void PopClip() override;
    TYElementRect oCurrentClip() override;
    void PrepareClip(const TYElementRect& rectDrawn) override;
    void ForgetAppliedClip() override;
    bool bHandleSpecialChild(QXmlStreamReader& oReader, YElement* poParent) override;
    YElement* poFindElement(const QString& strName) override;
    bool bOnKeyEvent(bool bPressed, int iKey, Qt::KeyboardModifiers eModifiers,
                     const QString& strText) override;
    void ReleaseGLResources() override {}

    // ---- Registries (filled by the UI XML loader) ----
    void RegisterColorSet(const std::shared_ptr<YColorSet>& poSet, const QString& strName);
    // Under the set's name, replacing a set of that name.
    void RegisterImageSet(const std::shared_ptr<YImageSet>& poSet);
    void RegisterFontSet(const std::shared_ptr<YFontSet>& poSet, const QString& strName);
    std::map<QString, std::shared_ptr<YColorSet>>& mapColorSets() { return m_mapColorSets; }
    void RegisterStyle(const QString& strName, const QXmlStreamAttributes& oAttributes);
    // Replaces (and so stops) a timer of the same name.
    void AddTimer(const std::shared_ptr<YUITimer>& poTimer);
    std::shared_ptr<YUITimer> poTimer(const QString& strName) const;

    // ---- State that tests and the main window read ----
    bool bLayoutRequested() const { return m_bLayoutRequested; }
    bool bTooltipShown() const { return m_oTooltip.m_bShown; }
    const QString& strTooltipText() const { return m_oTooltip.m_strText; }
    YElement* poTooltipCandidate() const { return m_poTooltipCandidate; }
    float fDevicePixelRatio() const { return m_fDevicePixelRatio; }
    // The clip stack's depth (0 outside a frame).
    size_t nClipDepth() const { return m_lstClipStack.size(); }
    // The GL version and profile the context reported at start-up.
    const QString& strGLDescription() const { return m_strGLDescription; }

    static YRootElement* m_poRoot;
    static std::shared_ptr<YRootElement>* m_ppxShared;

signals:
    void ThreadSafeRequestRefresh();

protected:
    void mousePressEvent(QMouseEvent* poEvent) override;
    void mouseReleaseEvent(QMouseEvent* poEvent) override;
    void mouseDoubleClickEvent(QMouseEvent* poEvent) override;
    void mouseMoveEvent(QMouseEvent* poEvent) override;
    void wheelEvent(QWheelEvent* poEvent) override;
    void keyPressEvent(QKeyEvent* poEvent) override;
    void keyReleaseEvent(QKeyEvent* poEvent) override;
    void leaveEvent(QEvent* poEvent) override;
    // Tab and Shift+Tab move the focus among elements, not among widgets.
    bool focusNextPrevChild(bool /*bNext*/) override { return false; }
    void initializeGL() override;
    void resizeGL(int iWidth, int iHeight) override;
    void paintGL() override;

private slots:
    void OnTooltipTimer();

private:
    void ForgetTooltipCandidate(const YElement* poGone);
    TYElementPoint vecToUI(double dX, double dY) const;
    void HideTooltip();
    // Delivers to the capturing element (in its parent's frame) or from the root.
    void DeliverPointerEvent(int iCode, const TYElementPoint& vecRoot, int iDelta,
                             Qt::KeyboardModifiers eModifiers);
    bool bCycleFocus(bool bBackwards);
    void SetScissor(const TYElementRect& rect);
    void DisableScissor();

    IYCommandExecutor* m_poCommandExecutor;
    std::map<QString, std::shared_ptr<YColorSet>> m_mapColorSets;
    std::map<QString, std::shared_ptr<YImageSet>> m_mapImageSets;
    std::map<QString, std::shared_ptr<YFontSet>> m_mapFontSets;
    std::map<QString, QString> m_mapTexts;
    std::map<QString, std::shared_ptr<YUITimer>> m_mapTimers;
    std::map<QString, QXmlStreamAttributes> m_mapStyles;
    struct SEngineDefaults
    {
        bool bLoaded = false;
        std::map<QString, std::shared_ptr<YColorSet>> mapColorSets;
        std::map<QString, std::shared_ptr<YImageSet>> mapImageSets;
        std::map<QString, std::shared_ptr<YFontSet>> mapFontSets;
        std::map<QString, QXmlStreamAttributes> mapStyles;
    } m_oDefaults;
    YHotkeyList m_oHotkeys;
    // The window that installs the bar deletes it when it installs the next one: the
    // registries hold guarded pointers, never dangling ones.
    QPointer<QMenuBar> m_poMenuBar;
    std::map<QString, QPointer<QMenu>> m_mapMenus;
    std::map<QString, QPointer<QAction>> m_mapMenuActions;
    std::vector<TYElementRect> m_lstClipStack;
    // The scissor GL holds: off, or on with this box (root units); unknown after ForgetAppliedClip.
    enum class EScissor
    {
        eUnknown,
        eOff,
        eOn,
    } m_eScissor = EScissor::eUnknown;
    TYElementRect m_rectScissor;
    float m_fDevicePixelRatio = 1.0f;
    float m_fUIScale = 1.0f;
    bool m_bLayoutRequested = false;
    bool m_bPopupsRequested = false;
    QString m_strUIFolder;
    // The UI files being read, outermost first (LoadUIXml).
    QStringList m_astrIncludeChain;
    YTooltipPanel m_oTooltip;
    QTimer m_oTooltipTimer;
    YElement* m_poTooltipCandidate = nullptr;
    TYElementRect m_rectTooltipAnchor;
    QString m_strGLDescription;
};
