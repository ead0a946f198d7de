/*
 * Does the file steps with Win32 calls, converting paths from UTF-8 to UTF-16 and error codes to
 * errno values. An open handle is copied block by block, while a copy by path is left to
 * CopyFileW. Neither copy flushes its result, so vaciar_a_disco must run on the new file before
 * reemplazar_a_disco moves it into place. Handles cross the interface as integers, and -1 stands
 * for no lock.
 */
#include "plataforma/archivos.h"

#include <windows.h>

#include <algorithm>
#include <cerrno>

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
    // An empty text leaves early because MultiByteToWideChar treats a length of zero as an error.
    if (utf8.empty()) return std::wstring();
    // The first call only measures and the second fills. The length excludes the terminator, so
    // `n` does too: "ñ.db" is 5 bytes and gives 4 units.
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring r(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), r.data(), n);
    return r;
}

// The errno value nearest to a Windows error code, so the caller picks the same sentence everywhere.
int como_errno(DWORD codigo) {
    switch (codigo) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_ACCESS_DENIED:
        return EACCES;
    case ERROR_WRITE_PROTECT:
        return EROFS;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return EBUSY;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_NOT_READY:
        return ENOENT;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_FILE_TOO_LARGE:
        return EFBIG;
    default:
        // Codes not listed become EIO; the exact Windows code still reaches the caller in the
        // error text.
        return EIO;
    }
}

FallaDeArchivo error_del_sistema(const char* que, const std::string& ruta) {
    // Read first, because later system calls can replace the thread's last error.
    const DWORD codigo = GetLastError();
    return {como_errno(codigo), std::string(que) + " «" + ruta + "»: error " + std::to_string(codigo)};
}

}  // namespace

FallaDeArchivo vaciar_a_disco(const std::string& ruta) {
    avisar("vaciar", ruta);
    // FlushFileBuffers needs a handle with write access, even though nothing is written here.
    HANDLE h = CreateFileW(ancho(ruta).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return error_del_sistema("CreateFile", ruta);
    // The error text is built before CloseHandle, which could change the last error.
    const FallaDeArchivo error = FlushFileBuffers(h) ? FallaDeArchivo{} : error_del_sistema("FlushFileBuffers", ruta);
    CloseHandle(h);
    return error;
}

FallaDeArchivo reemplazar_a_disco(const std::string& origen, const std::string& destino) {
    avisar("reemplazar", destino);
    // Write-through: the move is on the disk when the call returns, folder entry included.
    if (!MoveFileExW(ancho(origen).c_str(), ancho(destino).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return error_del_sistema("MoveFileEx", destino);
    // No work follows this notice: the move above already covered the folder entry.
    avisar("carpeta", destino);
    return {};
}

FallaDeArchivo copiar_abierto(std::intptr_t origen, std::int64_t largo, const std::string& destino) {
    avisar("copiar", destino);
    // Borrowed from the caller, so only `salida` is closed below.
    HANDLE entrada = reinterpret_cast<HANDLE>(origen);
    // Share mode 0 keeps others from opening the new file until it is closed.
    HANDLE salida = CreateFileW(ancho(destino).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (salida == INVALID_HANDLE_VALUE) return error_del_sistema("CreateFile", destino);
    FallaDeArchivo error;
    std::string bloque(1 << 20, '\0');
    std::int64_t desde = 0;
    while (desde < largo && error.empty()) {
        // Positioned reads leave the engine's own handle where it was.
        OVERLAPPED en{};
        // The 64-bit offset is split in two halves: 5 GiB (5368709120) becomes OffsetHigh 1 and
        // Offset 1073741824.
        en.Offset = static_cast<DWORD>(desde & 0xffffffff);
        en.OffsetHigh = static_cast<DWORD>(desde >> 32);
        // The minimum is taken in 64 bits before narrowing; casting first would turn exactly 4 GiB
        // remaining into a request for 0 bytes.
        const DWORD pedir = static_cast<DWORD>(std::min<std::int64_t>(largo - desde, static_cast<std::int64_t>(bloque.size())));
        DWORD leidos = 0;
        // Reading nothing before `largo` is a failure too, otherwise `desde` would stop advancing
        // and the loop would not end.
        if (!ReadFile(entrada, bloque.data(), pedir, &leidos, &en) || leidos == 0) {
            error = error_del_sistema("ReadFile", destino);
            break;
        }
        DWORD escritos = 0;
        // A short write counts as a failure and is not resumed; the error then ends the loop.
        if (!WriteFile(salida, bloque.data(), leidos, &escritos, nullptr) || escritos != leidos)
            error = error_del_sistema("WriteFile", destino);
        desde += leidos;
    }
    CloseHandle(salida);
    return error;
}

FallaDeArchivo copiar_archivo(const std::string& origen, const std::string& destino) {
    // Only a regular file: a pipe or a device would make the copy wait for someone to write to it.
    const DWORD atributos = GetFileAttributesW(ancho(origen).c_str());
    if (atributos == INVALID_FILE_ATTRIBUTES) return error_del_sistema("GetFileAttributes", origen);
    if (atributos & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) return {EINVAL, "copy «" + origen + "»: not a regular file"};
    // FALSE lets the copy overwrite an existing `destino`.
    if (!CopyFileW(ancho(origen).c_str(), ancho(destino).c_str(), FALSE)) return error_del_sistema("CopyFile", destino);
    return {};
}

std::intptr_t tomar_cerrojo(const std::string& ruta, bool esperar) {
    // Every kind of sharing is allowed, so opening the file does not exclude other holders; the
    // byte lock below does.
    HANDLE h = CreateFileW(ancho(ruta).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return -1;
    // Windows locks are binding on reads and writes: one byte far past any data, so the copy's own
    // writes through other handles are never refused.
    OVERLAPPED en{};
    // Holders exclude each other only by locking the same byte, so this offset must be the same in
    // every process that uses the lock.
    en.OffsetHigh = 0x7ffffffe;
    // Without LOCKFILE_FAIL_IMMEDIATELY the call waits until the lock is free.
    if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | (esperar ? 0 : LOCKFILE_FAIL_IMMEDIATELY), 0, 1, 0, &en)) {
        CloseHandle(h);
        return -1;
    }
    return reinterpret_cast<std::intptr_t>(h);
}

void soltar_cerrojo(std::intptr_t cerrojo) {
    // INVALID_HANDLE_VALUE is -1 as an integer, so no held lock can have that value.
    if (cerrojo != -1) CloseHandle(reinterpret_cast<HANDLE>(cerrojo));  // closing releases the lock
}

bool es_el_archivo(std::intptr_t origen, const std::string& ruta) {
    BY_HANDLE_FILE_INFORMATION a{}, b{};
    if (!GetFileInformationByHandle(reinterpret_cast<HANDLE>(origen), &a)) return false;
    // Access 0 asks only for the file's metadata, so the open does not need read or write
    // permission from other holders.
    HANDLE h = CreateFileW(ancho(ruta).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const bool ok = GetFileInformationByHandle(h, &b) != 0;
    CloseHandle(h);
    // The volume serial number and both halves of the file index identify the file, so two hard
    // links to it match.
    return ok && a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
           a.nFileIndexLow == b.nFileIndexLow;
}

namespace pruebas {
void observar_disco(std::function<void(const std::string&, const std::string&)> f) { observador() = std::move(f); }
}  // namespace pruebas

}  // namespace plataforma
