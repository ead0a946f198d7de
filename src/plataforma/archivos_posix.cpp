#include "plataforma/archivos.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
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

std::string error_del_sistema(const char* que, const std::string& ruta) {
    return std::string(que) + " «" + ruta + "»: " + std::strerror(errno);
}

std::string sincronizar(const std::string& ruta, int banderas) {
    const int fd = ::open(ruta.c_str(), banderas | O_CLOEXEC);
    if (fd < 0) return error_del_sistema("open", ruta);
    int rc;
    do {
        rc = ::fsync(fd);
    } while (rc != 0 && errno == EINTR);
    const std::string error = rc == 0 ? std::string() : error_del_sistema("fsync", ruta);
    ::close(fd);
    return error;
}

std::string carpeta_de(const std::string& ruta) {
    const auto barra = ruta.find_last_of('/');
    if (barra == std::string::npos) return ".";
    return barra == 0 ? "/" : ruta.substr(0, barra);
}

}  // namespace

std::string vaciar_a_disco(const std::string& ruta) {
    avisar("vaciar", ruta);
    return sincronizar(ruta, O_RDONLY);
}

std::string reemplazar_a_disco(const std::string& origen, const std::string& destino) {
    avisar("reemplazar", destino);
    if (std::rename(origen.c_str(), destino.c_str()) != 0) return error_del_sistema("rename", destino);
    const std::string carpeta = carpeta_de(destino);
    avisar("carpeta", carpeta);
    return sincronizar(carpeta, O_RDONLY | O_DIRECTORY);
}

namespace pruebas {
void observar_disco(std::function<void(const std::string&, const std::string&)> f) { observador() = std::move(f); }
}  // namespace pruebas

}  // namespace plataforma
