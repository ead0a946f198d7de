#include "plataforma/archivos.h"

#include <windows.h>

namespace plataforma {

namespace {

std::function<void(const std::string&, const std::string&)>& observador() {
    static std::function<void(const std::string&, const std::string&)> f;
    return f;
}

void avisar(const char* paso, const std::string& ruta) {
    if (observador()) observador()(paso, ruta);
}

std::wstring ancho(const std::string& utf8) {
    if (utf8.empty()) return std::wstring();
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring r(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), r.data(), n);
    return r;
}

std::string error_del_sistema(const char* que, const std::string& ruta) {
    return std::string(que) + " «" + ruta + "»: error " + std::to_string(GetLastError());
}

}  // namespace

std::string vaciar_a_disco(const std::string& ruta) {
    avisar("vaciar", ruta);
    HANDLE h = CreateFileW(ancho(ruta).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return error_del_sistema("CreateFile", ruta);
    const std::string error = FlushFileBuffers(h) ? std::string() : error_del_sistema("FlushFileBuffers", ruta);
    CloseHandle(h);
    return error;
}

std::string reemplazar_a_disco(const std::string& origen, const std::string& destino) {
    avisar("reemplazar", destino);
    // Write-through: the move is on the disk when the call returns, folder entry included.
    if (!MoveFileExW(ancho(origen).c_str(), ancho(destino).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return error_del_sistema("MoveFileEx", destino);
    avisar("carpeta", destino);
    return std::string();
}

namespace pruebas {
void observar_disco(std::function<void(const std::string&, const std::string&)> f) { observador() = std::move(f); }
}  // namespace pruebas

}  // namespace plataforma
