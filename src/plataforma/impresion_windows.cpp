// Windows spooler: printers listed at level 1 (no queue is queried, so a hung network queue cannot
// stall the listing), a PowerShell listing when the spooler call fails, and one GDI page per image.
#include "plataforma/impresion.h"

#include <windows.h>
#include <winspool.h>

#include <string>
#include <vector>

namespace plataforma {

namespace {

// Converts in two passes: the first call, with no output buffer, returns the length in wide
// characters and the second fills a string of exactly that size. The length is passed explicitly,
// so no terminator is counted; the two UTF-8 bytes of "ñ" give n = 1. `pagina` lets the same code
// read console output in another code page.
std::wstring a_ancho(const std::string& texto, UINT pagina = CP_UTF8) {
    // The API treats a length of zero as an error, so empty text is answered here.
    if (texto.empty()) return {};
    const int n = MultiByteToWideChar(pagina, 0, texto.data(), static_cast<int>(texto.size()), nullptr, 0);
    std::wstring salida(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(pagina, 0, texto.data(), static_cast<int>(texto.size()), salida.data(), n);
    return salida;
}

std::string a_utf8(const std::wstring& texto) {
    if (texto.empty()) return {};
    // For CP_UTF8 the last two arguments must be null, or the call fails.
    const int n = WideCharToMultiByte(CP_UTF8, 0, texto.data(), static_cast<int>(texto.size()), nullptr, 0, nullptr, nullptr);
    std::string salida(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, texto.data(), static_cast<int>(texto.size()), salida.data(), n, nullptr, nullptr);
    return salida;
}

std::string recortar(const std::string& texto) {
    // For " \tHP\r\n" inicio is 2 and fin is 3, so the substring has 3 - 2 + 1 = 2 characters.
    // Text made only of blanks has no first position and gives an empty string.
    const auto inicio = texto.find_first_not_of(" \t\r\n");
    if (inicio == std::string::npos) return {};
    const auto fin = texto.find_last_not_of(" \t\r\n");
    return texto.substr(inicio, fin - inicio + 1);
}

std::string texto_de_error(DWORD codigo) {
    wchar_t* buffer = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and writes its address through the cast
    // pointer, so it must go back with LocalFree. IGNORE_INSERTS is needed because no arguments
    // are supplied for placeholders such as %1.
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, codigo, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string texto = n ? recortar(a_utf8(std::wstring(buffer, n))) : std::string();
    if (buffer) LocalFree(buffer);
    // The result is never empty, which Spooler depends on: an empty `error` there means that
    // loading worked.
    if (texto.empty()) texto = "código " + std::to_string(codigo);
    return texto;
}

using EnumPrintersW_t = BOOL(WINAPI*)(DWORD, LPWSTR, DWORD, LPBYTE, DWORD, LPDWORD, LPDWORD);
using GetDefaultPrinterW_t = BOOL(WINAPI*)(LPWSTR, LPDWORD);

// The spooler's client library, loaded on demand so that a missing component is a message, not a
// program that cannot start.
struct Spooler {
    // The two function pointers lead into this module, so they may be called only while the
    // Spooler object lives.
    HMODULE modulo = nullptr;
    EnumPrintersW_t enumerar = nullptr;
    GetDefaultPrinterW_t predeterminada = nullptr;
    std::string error;

    Spooler() {
        modulo = LoadLibraryW(L"winspool.drv");
        if (!modulo) {
            error = texto_de_error(GetLastError());
            return;
        }
        enumerar = reinterpret_cast<EnumPrintersW_t>(reinterpret_cast<void*>(GetProcAddress(modulo, "EnumPrintersW")));
        predeterminada =
            reinterpret_cast<GetDefaultPrinterW_t>(reinterpret_cast<void*>(GetProcAddress(modulo, "GetDefaultPrinterW")));
        // Both functions are required: if either is missing the object counts as not ready, though
        // the module stays loaded until the destructor runs.
        if (!enumerar || !predeterminada) error = texto_de_error(GetLastError());
    }
    ~Spooler() {
        if (modulo) FreeLibrary(modulo);
    }
    bool listo() const { return error.empty(); }
    // A copy would hold the same module handle and release it a second time.
    Spooler(const Spooler&) = delete;
    Spooler& operator=(const Spooler&) = delete;
};

struct ResultadoComando {
    // Becomes true once the process exists and stays true after a timeout, so callers look at
    // tiempo_agotado first. `error` is filled only when the pipe or the process could not be
    // created.
    bool arranco = false;
    bool tiempo_agotado = false;
    std::string salida;
    std::string error;
};

// Runs a command line without a console window, reading its standard output until it ends or the
// time limit passes (then it is terminated).
ResultadoComando correr_sin_ventana(std::wstring linea, DWORD limite_ms) {
    ResultadoComando r;
    // TRUE makes both pipe ends inheritable, which the child needs for its output handle.
    SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, TRUE};
    HANDLE leer = nullptr;
    HANDLE escribir = nullptr;
    if (!CreatePipe(&leer, &escribir, &sa, 0)) {
        r.error = texto_de_error(GetLastError());
        return r;
    }
    // The reading end is for this process only, so inheritance is taken off it again before the
    // child is created.
    SetHandleInformation(leer, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = escribir;
    si.hStdError = escribir;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION pi{};
    // CreateProcessW may write into the command line, which is why `linea` is taken by value and
    // passed as a mutable buffer. Inheriting handles has to be TRUE for the pipe to reach the
    // child.
    if (!CreateProcessW(nullptr, linea.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi)) {
        r.error = texto_de_error(GetLastError());
        CloseHandle(leer);
        CloseHandle(escribir);
        return r;
    }
    r.arranco = true;
    // The parent must give up its own writing end: while it stays open the pipe never reports its
    // end, and the final read after the child exits would block forever.
    CloseHandle(escribir);
    // The 64-bit tick count does not wrap in practice, so the deadline can be compared directly.
    const ULONGLONG fin = GetTickCount64() + limite_ms;
    std::string bytes;
    char buffer[4096];
    for (;;) {
        DWORD disponibles = 0;
        // ReadFile on an empty pipe blocks and would defeat the time limit, so it is called only
        // when bytes are waiting. Emptying the pipe on each round also keeps a talkative child
        // from stalling on a full one.
        while (PeekNamedPipe(leer, nullptr, 0, nullptr, &disponibles, nullptr) && disponibles > 0) {
            DWORD leidos = 0;
            if (!ReadFile(leer, buffer, sizeof(buffer), &leidos, nullptr) || leidos == 0) break;
            bytes.append(buffer, leidos);
        }
        // This wait also sets the pace of the loop: up to 50 ms between looks at the pipe. Once
        // the process has ended, the inner reads collect what it wrote after the last look, until
        // the pipe reports its end.
        if (WaitForSingleObject(pi.hProcess, 50) == WAIT_OBJECT_0) {
            DWORD leidos = 0;
            while (ReadFile(leer, buffer, sizeof(buffer), &leidos, nullptr) && leidos > 0) bytes.append(buffer, leidos);
            break;
        }
        if (GetTickCount64() >= fin) {
            TerminateProcess(pi.hProcess, 1);
            // Termination is only requested by the call above, so the process gets up to five
            // seconds to be really gone before its handles are closed.
            WaitForSingleObject(pi.hProcess, 5000);
            r.tiempo_agotado = true;
            break;
        }
    }
    CloseHandle(leer);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    // Console programs write in the OEM code page.
    r.salida = a_utf8(a_ancho(bytes, CP_OEMCP));
    return r;
}

std::vector<std::string> lineas_no_vacias(const std::string& texto) {
    std::vector<std::string> lineas;
    size_t inicio = 0;
    // The comparison includes the end so that a last line without a newline is taken too. For
    // "A\nB" the pieces end at 1 and 3, inicio becomes 2 and then 4, and 4 > 3 stops the loop.
    // Trimming removes the \r of Windows line endings.
    while (inicio <= texto.size()) {
        size_t fin = texto.find('\n', inicio);
        if (fin == std::string::npos) fin = texto.size();
        std::string linea = recortar(texto.substr(inicio, fin - inicio));
        if (!linea.empty()) lineas.push_back(linea);
        inicio = fin + 1;
    }
    return lineas;
}

}  // namespace

ListadoImpresoras listar_impresoras_windows() {
    ListadoImpresoras r;
    // tipo and detalle keep the reason the spooler route failed; they are shown only if PowerShell
    // cannot be started either.
    std::string tipo;
    std::string detalle;
    {
        Spooler spooler;
        if (!spooler.listo()) {
            tipo = "No se pudo cargar el componente de impresión";
            detalle = spooler.error;
        } else {
            const DWORD banderas = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
            DWORD necesarios = 0;
            DWORD devueltos = 0;
            // This call has no buffer and serves only to learn the size in bytes, so its result is
            // not looked at.
            spooler.enumerar(banderas, nullptr, 1, nullptr, 0, &necesarios, &devueltos);
            // With nothing to list the size can be 0; one byte keeps data() a usable pointer for
            // the second call.
            std::vector<BYTE> buffer(necesarios ? necesarios : 1);
            if (spooler.enumerar(banderas, nullptr, 1, buffer.data(), static_cast<DWORD>(buffer.size()), &necesarios,
                                 &devueltos)) {
                // The structures and the strings their pName fields point to share this buffer, so
                // each name is copied out before the buffer is destroyed.
                const auto* info = reinterpret_cast<const PRINTER_INFO_1W*>(buffer.data());
                for (DWORD i = 0; i < devueltos; ++i) {
                    const std::string nombre = info[i].pName ? recortar(a_utf8(info[i].pName)) : std::string();
                    if (!nombre.empty()) r.nombres.push_back(nombre);
                }
                // An enumeration that succeeds with no printer is an answer, not a failure.
                r.exito = true;
                return r;
            }
            tipo = "EnumPrinters";
            detalle = texto_de_error(GetLastError());
        }
    }
    // The scope above has ended, so the spooler library is already released when PowerShell
    // starts. ExpandProperty prints bare names, one per line, which is the form lineas_no_vacias
    // splits.
    const ResultadoComando ps = correr_sin_ventana(
        L"powershell -NoProfile -Command \"Get-Printer | Select-Object -ExpandProperty Name\"", 30000);
    // Tested before anything else because a timed-out command did start and may have left partial
    // output, which is not used as a list.
    if (ps.tiempo_agotado) {
        r.tiempo_agotado = true;
        r.error = "Windows tardó demasiado en contestar. Casi siempre es una impresora de red apagada o desconectada "
                  "que dejó su cola colgada: quítala de Windows y vuelve a intentar.";
        return r;
    }
    if (!ps.arranco) {
        r.error = "No se pudo consultar la lista de impresoras (" + tipo + ": " + detalle + " / " + ps.error + ").";
        return r;
    }
    r.nombres = lineas_no_vacias(ps.salida);
    // Unlike an empty spooler enumeration, an empty answer here is reported as an error, since
    // this route runs only after the spooler has already failed.
    if (r.nombres.empty()) {
        r.error = "Windows no reportó ninguna impresora. Si tienes una conectada, revisa que esté instalada en "
                  "Configuración → Impresoras y escáneres, y que el servicio «Cola de impresión» esté encendido.";
        return r;
    }
    r.exito = true;
    return r;
}

std::string impresora_predeterminada_windows() {
    Spooler spooler;
    if (!spooler.listo()) return {};
    DWORD n = 0;
    // Called without a buffer to obtain the length, terminator included; n stays 0 when no default
    // printer is reported.
    spooler.predeterminada(nullptr, &n);
    if (n == 0) return {};
    std::wstring buffer(n, L'\0');
    if (!spooler.predeterminada(buffer.data(), &n)) return {};
    // Going through c_str() cuts the text at the terminator, which the buffer of n characters
    // includes.
    return a_utf8(std::wstring(buffer.c_str()));
}

ResultadoImpresionPlataforma imprimir_paginas_rgb_windows(const std::string& impresora,
                                                          const std::vector<PaginaRgb>& paginas,
                                                          const std::string& documento) {
    Spooler spooler;
    if (!spooler.listo())
        return {false, "No se pudo cargar el componente de impresión: " + spooler.error +
                           ". Pide soporte técnico con este mensaje."};
    if (paginas.empty()) return {false, "Error al imprimir: la imagen está vacía."};
    // All pages are checked before the printer is opened, so an invalid third page cannot leave a
    // job with two pages already sent.
    for (const PaginaRgb& p : paginas)
        if (!p.rgb || p.ancho <= 0 || p.alto <= 0) return {false, "Error al imprimir: la imagen está vacía."};

    std::wstring nombre = a_ancho(impresora);
    // An empty printer name means the Windows default, found with the same measure-then-fill pair
    // of calls as in imprimir_predeterminada's counterpart above.
    if (nombre.empty()) {
        DWORD n = 0;
        spooler.predeterminada(nullptr, &n);
        if (n == 0) return {false, "Error al imprimir: Windows no tiene una impresora predeterminada."};
        std::wstring buffer(n, L'\0');
        if (!spooler.predeterminada(buffer.data(), &n))
            return {false, "Error al imprimir: " + texto_de_error(GetLastError())};
        nombre.assign(buffer.c_str());
    }

    HDC dc = CreateDCW(L"WINSPOOL", nombre.c_str(), nullptr, nullptr);
    if (!dc) return {false, "Error al imprimir: no se pudo abrir la impresora «" + a_utf8(nombre) + "»."};

    // The result starts as a failure and turns into success only after EndDoc; the error paths in
    // between just fill in the message.
    ResultadoImpresionPlataforma r{false, {}};
    // `info` keeps a pointer into this string, so it has to outlive the StartDocW call.
    const std::wstring titulo = a_ancho(documento);
    DOCINFOW info{};
    info.cbSize = sizeof(info);
    info.lpszDocName = titulo.c_str();
    if (StartDocW(dc, &info) <= 0) {
        // The message is built before DeleteDC, which could replace the last error code.
        r.mensaje = "Error al imprimir: " + texto_de_error(GetLastError());
        DeleteDC(dc);
        return r;
    }
    for (const PaginaRgb& p : paginas) {
        // HORZRES and VERTRES give the printable area in device pixels, the units the drawing call
        // below uses for its destination.
        const TamanoImpresion destino =
            ajustar_a_pagina(p.ancho, p.alto, GetDeviceCaps(dc, HORZRES), GetDeviceCaps(dc, VERTRES));
        // GDI takes BGR rows padded to four bytes.
        const int fila_dib = ((p.ancho * 3) + 3) & ~3;
        // Rows are rounded up to a multiple of four: a width of 5 needs 15 bytes and takes (15 +
        // 3) & ~3 = 16, while a width of 4 needs 12 and stays at 12. The zero fill gives the
        // padding a defined value.
        std::vector<unsigned char> pixeles(static_cast<size_t>(fila_dib) * static_cast<size_t>(p.alto), 0);
        for (int y = 0; y < p.alto; ++y) {
            // The source advances by its own row size, which may include padding, and the copy by
            // fila_dib; the two need not match.
            const unsigned char* origen = p.rgb + static_cast<size_t>(y) * static_cast<size_t>(p.bytes_por_fila);
            unsigned char* fila = pixeles.data() + static_cast<size_t>(y) * static_cast<size_t>(fila_dib);
            for (int x = 0; x < p.ancho; ++x) {
                fila[x * 3 + 0] = origen[x * 3 + 2];
                fila[x * 3 + 1] = origen[x * 3 + 1];
                fila[x * 3 + 2] = origen[x * 3 + 0];
            }
        }
        BITMAPINFO bmi{};
        bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bmi.bmiHeader.biWidth = p.ancho;
        bmi.bmiHeader.biHeight = -p.alto;  // top-down rows
        bmi.bmiHeader.biPlanes = 1;
        bmi.bmiHeader.biBitCount = 24;
        bmi.bmiHeader.biCompression = BI_RGB;
        if (StartPage(dc) <= 0) {
            r.mensaje = "Error al imprimir: " + texto_de_error(GetLastError());
            // AbortDoc drops the whole job, earlier pages included, so a failure on any page ends
            // the printing.
            AbortDoc(dc);
            DeleteDC(dc);
            return r;
        }
        const int lineas = StretchDIBits(dc, 0, 0, destino.ancho, destino.alto, 0, 0, p.ancho, p.alto, pixeles.data(),
                                         &bmi, DIB_RGB_COLORS, SRCCOPY);
        // Both 0 and GDI_ERROR count as failure; the open page is then closed before the job is
        // aborted.
        if (lineas == 0 || lineas == static_cast<int>(GDI_ERROR)) {
            r.mensaje = "Error al imprimir: " + texto_de_error(GetLastError());
            EndPage(dc);
            AbortDoc(dc);
            DeleteDC(dc);
            return r;
        }
        if (EndPage(dc) <= 0) {
            r.mensaje = "Error al imprimir: " + texto_de_error(GetLastError());
            AbortDoc(dc);
            DeleteDC(dc);
            return r;
        }
    }
    if (EndDoc(dc) <= 0) r.mensaje = "Error al imprimir: " + texto_de_error(GetLastError());
    else r = {true, "Ticket enviado a la impresora."};
    // Released in every case, also after a failure.
    DeleteDC(dc);
    return r;
}

ResultadoImpresionPlataforma imprimir_rgb_windows(const std::string& impresora, const unsigned char* rgb, int ancho,
                                                  int alto, int bytes_por_fila, const std::string& documento) {
    // One image is a one-page job, so a null pointer or a size of zero is rejected by the checks
    // of the function above.
    return imprimir_paginas_rgb_windows(impresora, {PaginaRgb{rgb, ancho, alto, bytes_por_fila}}, documento);
}

}  // namespace plataforma
