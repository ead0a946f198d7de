/*
 * Copies, flushes, renames and locks files with POSIX calls, turning a failed file step into an
 * errno value and a text. The copy never calls fsync, so a durable replacement needs
 * vaciar_a_disco on the new file before reemplazar_a_disco gives it its final name. Both copy
 * functions end in copiar_desde, which tracks its own offset from zero. The observer is one
 * function shared by the whole process, without a lock.
 */
#include "plataforma/archivos.h"

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <vector>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plataforma {

namespace {

std::function<void(const std::string&, const std::string&)>& observador() {
    static std::function<void(const std::string&, const std::string&)> f;
    return f;
}

void avisar(const char* paso, const std::string& ruta) {
    if (observador()) observador()(paso, ruta);
}

FallaDeArchivo error_del_sistema(const char* que, const std::string& ruta) {
    // Saved before the text is built, since allocating the strings could change errno; callers
    // must come here straight after the failing call.
    const int numero = errno;
    return {numero, std::string(que) + " «" + ruta + "»: " + std::strerror(numero)};
}

FallaDeArchivo sincronizar(const std::string& ruta, int banderas) {
    const int fd = ::open(ruta.c_str(), banderas | O_CLOEXEC);
    if (fd < 0) return error_del_sistema("open", ruta);
    int rc;
    do {
        rc = ::fsync(fd);
    } while (rc != 0 && errno == EINTR);
    // The error is taken before close, which could overwrite errno.
    const FallaDeArchivo error = rc == 0 ? FallaDeArchivo{} : error_del_sistema("fsync", ruta);
    ::close(fd);
    return error;
}

std::string carpeta_de(const std::string& ruta) {
    // "/a/b.db" gives "/a", "/b.db" gives "/", and a bare "b.db" gives ".".
    const auto barra = ruta.find_last_of('/');
    if (barra == std::string::npos) return ".";
    return barra == 0 ? "/" : ruta.substr(0, barra);
}

}  // namespace

FallaDeArchivo vaciar_a_disco(const std::string& ruta) {
    avisar("vaciar", ruta);
    return sincronizar(ruta, O_RDONLY);
}

FallaDeArchivo reemplazar_a_disco(const std::string& origen, const std::string& destino) {
    avisar("reemplazar", destino);
    if (std::rename(origen.c_str(), destino.c_str()) != 0) return error_del_sistema("rename", destino);
    const std::string carpeta = carpeta_de(destino);
    avisar("carpeta", carpeta);
    // A failure here comes after the rename: `destino` already names the new file even though an
    // error is returned.
    return sincronizar(carpeta, O_RDONLY | O_DIRECTORY);
}

namespace {
FallaDeArchivo copiar_desde(int entrada, std::int64_t largo, const std::string& destino);
}  // namespace

FallaDeArchivo copiar_abierto(std::intptr_t origen, std::int64_t largo, const std::string& destino) {
    avisar("copiar", destino);
    return copiar_desde(static_cast<int>(origen), largo, destino);
}

namespace {
// A `largo` of zero or less gives an empty file. After a failure the partial `destino` stays on
// the disk and is the caller's to remove.
FallaDeArchivo copiar_desde(int entrada, std::int64_t largo, const std::string& destino) {
    const int salida = ::open(destino.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (salida < 0) return error_del_sistema("open", destino);
    off_t desde = 0;
    FallaDeArchivo error;
    bool por_el_nucleo = true;
    std::vector<char> bloque;
    while (desde < largo) {
        const size_t falta = static_cast<size_t>(largo - desde);
        ssize_t n = -1;
        if (por_el_nucleo) {
            // The kernel copies within itself (or shares the blocks); the source's own position is untouched.
            n = ::copy_file_range(entrada, &desde, salida, nullptr, falta, 0);
            // These errors mean the kernel cannot copy between these two files, for instance
            // across file systems. The switch is for good and loses nothing: `desde` and the
            // output position have advanced by the same bytes, so pread resumes there.
            if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL)) {
                por_el_nucleo = false;
                continue;
            }
        } else {
            if (bloque.empty()) bloque.resize(1 << 20);
            n = ::pread(entrada, bloque.data(), std::min(falta, bloque.size()), desde);
            if (n > 0) {
                // write may accept only part of the block, so it goes on from `hecho`. EINTR is
                // retried here because the outer retry would read and write the whole block again.
                for (ssize_t hecho = 0; hecho < n;) {
                    const ssize_t w = ::write(salida, bloque.data() + hecho, static_cast<size_t>(n - hecho));
                    if (w < 0 && errno == EINTR) continue;
                    if (w < 0) {
                        // Hands the write failure to the shared check below, with errno still set
                        // by write.
                        n = -1;
                        break;
                    }
                    hecho += w;
                }
                if (n > 0) desde += n;
            }
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = error_del_sistema("copy", destino);
            break;
        }
        // Zero bytes before `largo` means the source is shorter than promised; without this exit
        // the loop would never end.
        if (n == 0) {
            error = {EIO, "copy «" + destino + "»: the source ended early"};
            break;
        }
    }
    // close can report a delayed write error, but an earlier error is kept because it is the
    // cause.
    if (::close(salida) != 0 && error.empty()) error = error_del_sistema("close", destino);
    return error;
}
}  // namespace

FallaDeArchivo copiar_archivo(const std::string& origen, const std::string& destino) {
    // O_NONBLOCK keeps the open of a pipe from waiting for a writer; the type check below then
    // rejects it.
    const int entrada = ::open(origen.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (entrada < 0) return error_del_sistema("open", origen);
    struct stat st {};
    FallaDeArchivo error;
    if (::fstat(entrada, &st) != 0)
        error = error_del_sistema("stat", origen);
    else if (!S_ISREG(st.st_mode))
        error = {EINVAL, "copy «" + origen + "»: not a regular file"};
    else
        error = copiar_desde(entrada, st.st_size, destino);
    ::close(entrada);
    return error;
}

std::intptr_t tomar_cerrojo(const std::string& ruta, bool esperar) {
    const int fd = ::open(ruta.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0) return -1;
    int rc;
    do {
        // flock belongs to this open, so a second call on the same file conflicts even within one
        // process.
        rc = ::flock(fd, LOCK_EX | (esperar ? 0 : LOCK_NB));
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void soltar_cerrojo(std::intptr_t cerrojo) {
    // Descriptor 0 is valid, so only negative values count as no lock.
    if (cerrojo >= 0) ::close(static_cast<int>(cerrojo));  // closing releases the lock
}

bool es_el_archivo(std::intptr_t origen, const std::string& ruta) {
    struct stat a {}, b {};
    // Device and inode identify the file, so another hard link or a symbolic link to it also
    // matches.
    return ::fstat(static_cast<int>(origen), &a) == 0 && ::stat(ruta.c_str(), &b) == 0 && S_ISREG(a.st_mode) &&
           a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

namespace pruebas {
void observar_disco(std::function<void(const std::string&, const std::string&)> f) { observador() = std::move(f); }
}  // namespace pruebas

}  // namespace plataforma
