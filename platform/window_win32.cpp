/*
 * Opens the one Win32 window, gives it a Direct3D 11 swap chain and an ImGui context, and drives
 * its frames. createMainWindow comes first; then beginFrame sleeps while idle, pumps messages and
 * starts an ImGui frame, and endFrame draws and presents it, but only after a beginFrame that
 * returned true; destroy comes last. The system calls windowProc without a MainWindow, so it
 * reaches the window and the device through the globals mainWindow and graphics. In the modal size
 * loop windowProc draws frames itself through frameCallback, and inFrame keeps the two ways of
 * drawing from nesting.
 */
#include "platform/window.h"

#include "platform/app_icon.h"
#include "platform/clipboard.h"
#include "platform/fonts.h"
#include "platform/frame_rate.h"
#include "platform/item_rects.h"
#include "platform/win32_text.h"

#include <d3d11.h>
#include <shellapi.h>

#include <backends/imgui_impl_dx11.h>
#include <backends/imgui_impl_win32.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <chrono>
#include <cstdlib>
#include <vector>

// The backend's header leaves this declaration to its users, so that the header itself need not
// include windows.h.
extern IMGUI_IMPL_API LRESULT ImGui_ImplWin32_WndProcHandler(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);

namespace {

const wchar_t* const kWindowClass = L"Quarnel";

// The Direct3D objects behind the one window.
struct Graphics {
    ID3D11Device* device = nullptr;
    ID3D11DeviceContext* deviceContext = nullptr;
    IDXGISwapChain* swapChain = nullptr;
    ID3D11RenderTargetView* renderTarget = nullptr;
};

// Null until createMainWindow has a device, and again after destroy. Messages already arrive
// during CreateWindowExW, so windowProc must cope with null.
MainWindow* mainWindow = nullptr;
Graphics graphics;
// Owned here but used by the window class, so destroy unregisters the class before it destroys the
// icon.
HICON appIcon = nullptr;
// Inside the system's modal move/size loop, where only the resize path draws.
bool inSizeMove = false;

// Seconds on the steady clock: the window's clock for the idle wait.
double clockSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Input is what the ImGui backend queued while messages were pumped, or a new size.
void noteInput(MainWindow& mw)
{
    // Must run after the messages are pumped and before ImGui::NewFrame, which consumes the queue
    // tested below.
    RECT client{};
    ::GetClientRect(static_cast<HWND>(mw.nativeWindow), &client);
    const int width = client.right - client.left;
    const int height = client.bottom - client.top;
    const bool resized = width != mw.framebufferWidth || height != mw.framebufferHeight;
    mw.framebufferWidth = width;
    mw.framebufferHeight = height;
    if (resized || GImGui->InputEventsQueue.Size > 0)
        mw.lastInputTime = clockSeconds();
}

// Clears the pointer as well, so a second call does nothing and releaseDevice can clean up after a
// half-finished createDevice.
template <typename T>
void release(T*& object)
{
    if (object) {
        object->Release();
        object = nullptr;
    }
}

bool createRenderTarget()
{
    ID3D11Texture2D* backBuffer = nullptr;
    if (FAILED(graphics.swapChain->GetBuffer(0, IID_PPV_ARGS(&backBuffer))))
        return false;
    const HRESULT created = graphics.device->CreateRenderTargetView(backBuffer, nullptr, &graphics.renderTarget);
    // The view holds its own reference to the buffer; keeping this one too would make a later
    // ResizeBuffers fail.
    backBuffer->Release();
    return SUCCEEDED(created);
}

bool createDevice(HWND hwnd)
{
    DXGI_SWAP_CHAIN_DESC desc{};
    desc.BufferCount = 2;
    // Zero width and height make DXGI take the size of the window's client area.
    desc.BufferDesc.Width = 0;
    desc.BufferDesc.Height = 0;
    desc.BufferDesc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    desc.BufferDesc.RefreshRate.Numerator = 60;
    desc.BufferDesc.RefreshRate.Denominator = 1;
    desc.Flags = DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH;
    desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    desc.OutputWindow = hwnd;
    desc.SampleDesc.Count = 1;
    desc.SampleDesc.Quality = 0;
    desc.Windowed = TRUE;
    desc.SwapEffect = DXGI_SWAP_EFFECT_DISCARD;
    const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_0};
    D3D_FEATURE_LEVEL level{};
    HRESULT result = D3D11CreateDeviceAndSwapChain(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, levels, 2,
                                                   D3D11_SDK_VERSION, &desc, &graphics.swapChain, &graphics.device,
                                                   &level, &graphics.deviceContext);
    // A machine without a usable GPU driver (a remote session, a VM) still
    // gets a window through the software rasteriser.
    if (result == DXGI_ERROR_UNSUPPORTED)
        result = D3D11CreateDeviceAndSwapChain(nullptr, D3D_DRIVER_TYPE_WARP, nullptr, 0, levels, 2,
                                               D3D11_SDK_VERSION, &desc, &graphics.swapChain, &graphics.device,
                                               &level, &graphics.deviceContext);
    // On failure some of the objects may already exist; the caller releases them with
    // releaseDevice.
    return SUCCEEDED(result) && createRenderTarget();
}

void releaseDevice()
{
    release(graphics.renderTarget);
    release(graphics.swapChain);
    release(graphics.deviceContext);
    release(graphics.device);
}

void startUiFrame(MainWindow& mw)
{
    ImGui_ImplDX11_NewFrame();
    // Sets the display size and time step that ImGui::NewFrame reads, so it must come before it.
    ImGui_ImplWin32_NewFrame();
    ImGui::NewFrame();
    // Stops a WM_SIZE from starting a second frame inside this one.
    mw.inFrame = true;
}

void renderAndPresent()
{
    ImGui::Render();
    const float clear[4] = {0.15f, 0.15f, 0.15f, 1.0f};
    // Bound anew for each frame, because WM_SIZE replaces the view.
    graphics.deviceContext->OMSetRenderTargets(1, &graphics.renderTarget, nullptr);
    graphics.deviceContext->ClearRenderTargetView(graphics.renderTarget, clear);
    ImGui_ImplDX11_RenderDrawData(ImGui::GetDrawData());
    graphics.swapChain->Present(1, 0);
}

void queueDrop(HDROP drop)
{
    // The index 0xFFFFFFFF asks for the number of files instead of a name.
    const UINT count = ::DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        // Without a buffer the call returns the length without the terminator. A 12-character path
        // gets a buffer of 13, and resize then cuts the terminator off again.
        const UINT length = ::DragQueryFileW(drop, i, nullptr, 0);
        std::wstring path(length + 1, L'\0');
        ::DragQueryFileW(drop, i, path.data(), length + 1);
        path.resize(length);
        queueDroppedFile(toUtf8(path));
    }
    ::DragFinish(drop);
    // Drops bypass ImGui's event queue, so noteInput would not count them as input.
    if (mainWindow)
        mainWindow->lastInputTime = clockSeconds();
}

// The application icon, drawn in code like the Linux one: 32-bit BGRA with alpha.
HICON makeIcon(int size)
{
    const std::vector<unsigned char> rgba = appIconPixels(size);
    BITMAPV5HEADER header{};
    header.bV5Size = sizeof(header);
    header.bV5Width = size;
    header.bV5Height = -size;  // top-down rows
    header.bV5Planes = 1;
    header.bV5BitCount = 32;
    header.bV5Compression = BI_BITFIELDS;
    header.bV5RedMask = 0x00FF0000;
    header.bV5GreenMask = 0x0000FF00;
    header.bV5BlueMask = 0x000000FF;
    header.bV5AlphaMask = 0xFF000000;
    // Will point into the bitmap's own memory, which goes away with DeleteObject(color).
    void* bits = nullptr;
    HDC screen = ::GetDC(nullptr);
    HBITMAP color = ::CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits,
                                       nullptr, 0);
    ::ReleaseDC(nullptr, screen);
    if (!color)
        return nullptr;
    auto* out = static_cast<unsigned char*>(bits);
    // RGBA in, BGRA out: 10, 20, 30, 255 becomes 30, 20, 10, 255. The test on i + 3 leaves out an
    // incomplete last pixel.
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
        out[i] = rgba[i + 2];
        out[i + 1] = rgba[i + 1];
        out[i + 2] = rgba[i];
        out[i + 3] = rgba[i + 3];
    }
    HBITMAP mask = ::CreateBitmap(size, size, 1, 1, nullptr);
    ICONINFO info{};
    info.fIcon = TRUE;
    info.hbmMask = mask;
    info.hbmColor = color;
    // The icon gets its own copies of both bitmaps, so they are deleted here; the icon itself is
    // the caller's to destroy.
    HICON icon = ::CreateIconIndirect(&info);
    ::DeleteObject(mask);
    ::DeleteObject(color);
    return icon;
}

LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The backend sees the message first, which is how input gets into the queue that noteInput
    // looks at; a nonzero result ends the handling here.
    if (ImGui_ImplWin32_WndProcHandler(hwnd, message, wParam, lParam))
        return 1;
    MainWindow* mw = mainWindow;
    switch (message) {
    case WM_SIZE:
        // Skipped before the device exists and after releaseDevice. A minimised window reports a
        // size of 0 by 0, for which the old buffers are kept.
        if (mw && graphics.device && wParam != SIZE_MINIMIZED) {
            // ResizeBuffers fails while a view still refers to the back buffer, so the view goes
            // first and is made anew afterwards.
            release(graphics.renderTarget);
            graphics.swapChain->ResizeBuffers(0, LOWORD(lParam), HIWORD(lParam), DXGI_FORMAT_UNKNOWN, 0);
            createRenderTarget();
            // The modal size loop holds the frame loop: draw here so the
            // contents follow the border.
            if (inSizeMove && mw->frameCallback && !mw->inFrame) {
                // A whole frame without beginFrame and endFrame, so with no message pump, idle
                // wait or item rects. inFrame stays true while the callback runs, which keeps a
                // nested WM_SIZE from drawing.
                startUiFrame(*mw);
                mw->frameCallback(mw->frameCallbackData);
                renderAndPresent();
                mw->inFrame = false;
            }
        }
        return 0;
    case WM_ENTERSIZEMOVE:
        inSizeMove = true;
        return 0;
    case WM_EXITSIZEMOVE:
        inSizeMove = false;
        return 0;
    // The system uses the low four bits of wParam itself, so they are masked off: 0xF102 still
    // counts as SC_KEYMENU, 0xF100.
    case WM_SYSCOMMAND:
        // Alt alone would open the window menu and take the keyboard.
        if ((wParam & 0xFFF0) == SC_KEYMENU)
            return 0;
        break;
    // The posted WM_QUIT reaches beginFrame's message loop, which sets quitReceived and returns
    // false.
    case WM_DESTROY:
        ::PostQuitMessage(0);
        return 0;
    case WM_DROPFILES:
        queueDrop(reinterpret_cast<HDROP>(wParam));
        return 0;
    case WM_DPICHANGED:
        if (mw) {
            // 96 DPI is a scale of 1, so 144 gives 1.5.
            mw->dpiScale = static_cast<float>(LOWORD(wParam)) / 96.0f;
            // When the size changes, SetWindowPos sends WM_SIZE back through this procedure, so
            // the buffers are resized before the fonts are loaded.
            const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
            ::SetWindowPos(hwnd, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                           suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
            // The renderer follows the atlas's texture requests on the next frame.
            loadFonts(mw->dpiScale);
            applyWindowStyle(mw->dpiScale);
        }
        return 0;
    default:
        break;
    }
    return ::DefWindowProcW(hwnd, message, wParam, lParam);
}

float systemDpiScale()
{
    HDC screen = ::GetDC(nullptr);
    if (!screen)
        return 1.0f;
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSX);
    ::ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<float>(dpi) / 96.0f : 1.0f;
}

}  // namespace

MainWindow* createMainWindow(int width, int height, const std::string& title, std::string& error)
{
    // Must precede the DPI queries and the window: a process that is not DPI aware is told 96
    // whatever the monitor uses.
    ImGui_ImplWin32_EnableDpiAwareness();
    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    appIcon = makeIcon(32);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.style = CS_CLASSDC;
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = appIcon;
    windowClass.hIconSm = appIcon;
    windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = kWindowClass;
    ::RegisterClassExW(&windowClass);

    const float scale = systemDpiScale();
    // Width and height are meant for 96 DPI and include the window's frame: at scale 1.5, 1280
    // becomes 1920.
    HWND hwnd = ::CreateWindowExW(0, kWindowClass, toWide(title).c_str(), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                  CW_USEDEFAULT, static_cast<int>(width * scale), static_cast<int>(height * scale),
                                  nullptr, nullptr, instance, nullptr);
    if (!hwnd) {
        error = "cannot create the window (error " + std::to_string(::GetLastError()) + ")";
        ::UnregisterClassW(kWindowClass, instance);
        return nullptr;
    }
    // Drops also from programs running with fewer rights than this one.
    ::DragAcceptFiles(hwnd, TRUE);
    ::ChangeWindowMessageFilterEx(hwnd, WM_DROPFILES, MSGFLT_ALLOW, nullptr);
    ::ChangeWindowMessageFilterEx(hwnd, WM_COPYDATA, MSGFLT_ALLOW, nullptr);
    ::ChangeWindowMessageFilterEx(hwnd, 0x0049, MSGFLT_ALLOW, nullptr);

    auto* mw = new MainWindow;
    mw->nativeWindow = hwnd;
    // The scale of the monitor the window opened on, which may differ from the system value used
    // for its size.
    mw->dpiScale = ImGui_ImplWin32_GetDpiScaleForHwnd(hwnd);
    if (mw->dpiScale <= 0.0f)
        mw->dpiScale = scale;
    if (!createDevice(hwnd)) {
        error = "cannot create a Direct3D 11 device";
        releaseDevice();
        ::DestroyWindow(hwnd);
        ::UnregisterClassW(kWindowClass, instance);
        delete mw;
        return nullptr;
    }
    // Set before ShowWindow, so that a WM_SIZE sent while showing already resizes the buffers.
    mainWindow = mw;
    ::ShowWindow(hwnd, SW_SHOWDEFAULT);
    ::UpdateWindow(hwnd);

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGui::GetIO().ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    applyWindowStyle(mw->dpiScale);
    loadFonts(mw->dpiScale);
    if (const char* rectFile = std::getenv("QUARNEL_ITEM_RECTS"))
        setItemRectFile(rectFile);
    ImGui_ImplWin32_Init(hwnd);
    ImGui_ImplDX11_Init(graphics.device, graphics.deviceContext);
    setClipboardWindow(hwnd);
    return mw;
}

bool MainWindow::beginFrame(const FrameDemand& demand)
{
    // An idle window sleeps until a message arrives or the wait runs out.
    const double wait = eventWaitSeconds(demand, clockSeconds() - lastInputTime, ImGui::GetIO().WantTextInput);
    // Seconds become whole milliseconds, rounded to the nearest: 0.0166 s gives 17. New input or a
    // message ends the wait early.
    if (wait > 0.0)
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(wait * 1000.0 + 0.5), QS_ALLINPUT);
    MSG message;
    // Empties the queue before drawing, so many messages cost one frame. After WM_QUIT the
    // remaining messages are still dispatched.
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
        if (message.message == WM_QUIT)
            quitReceived = true;
    }
    noteInput(*this);
    // No ImGui frame has been started yet, so endFrame must not follow a false result.
    if (quitReceived)
        return false;
    startUiFrame(*this);
    return true;
}

void MainWindow::endFrame()
{
    writeItemRects();
    renderAndPresent();
    inFrame = false;
    waitForNextFrame();
}

void MainWindow::destroy()
{
    setClipboardWindow(nullptr);
    if (ImGui::GetCurrentContext()) {
        // The user data is null for a backend that is not initialised, and shutting that one down
        // would fail an ImGui assertion.
        if (ImGui::GetIO().BackendRendererUserData)
            ImGui_ImplDX11_Shutdown();
        if (ImGui::GetIO().BackendPlatformUserData)
            ImGui_ImplWin32_Shutdown();
        ImGui::DestroyContext();
    }
    releaseDevice();
    HWND hwnd = static_cast<HWND>(nativeWindow);
    // The window is already gone when the user closed it, as DefWindowProcW destroys it on
    // WM_CLOSE.
    if (::IsWindow(hwnd))
        ::DestroyWindow(hwnd);
    ::UnregisterClassW(kWindowClass, ::GetModuleHandleW(nullptr));
    if (appIcon) {
        ::DestroyIcon(appIcon);
        appIcon = nullptr;
    }
    if (mainWindow == this)
        mainWindow = nullptr;
    // Pairs with the new in createMainWindow; the caller's pointer is dead after this call.
    delete this;
}
