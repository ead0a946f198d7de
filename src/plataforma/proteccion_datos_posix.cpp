/*
 * Encrypts a value with AES-256-GCM and opens it again, using a key that is derived on each call
 * and never stored. Protecting prepares a private folder, reads the user's random key file or
 * creates it, mixes it with the machine's id and seals the bytes; unprotecting follows the same
 * path but creates nothing and answers every failure with an empty optional. Protecting reports
 * failures by throwing through fallar. The shared state is the test folder, guarded by a mutex,
 * and an atomic flag that simulates failure.
 */
#include "plataforma/proteccion_datos.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <vector>

namespace plataforma {
namespace {

// Layout of a protected value: version, nonce, ciphertext, tag.
constexpr unsigned char VERSION = 1;
// Serves both the key file, which must have exactly this size, and the derived key; 32 bytes is
// what AES-256 takes.
constexpr std::size_t LARGO_CLAVE = 32;
constexpr std::size_t LARGO_NONCE = 12;
// With the version byte and the nonce, the overhead is 1 + 12 + 16 = 29 bytes, so a 5-byte secret
// becomes 34 and nothing shorter than 29 can be valid.
constexpr std::size_t LARGO_ETIQUETA = 16;
// The folder and file names locate the key. Changing either makes the program create a new key,
// and values protected earlier no longer open.
constexpr const char* CARPETA_PROGRAMA = "veterinaria";
constexpr const char* ARCHIVO_CLAVE = "clave_proteccion";

// Guards carpeta_de_pruebas, which is read and replaced as a whole string; the flag below is
// atomic and needs no lock.
std::mutex candado_pruebas;
std::string carpeta_de_pruebas;
std::atomic<bool> fallo_simulado{false};

// Wipes key material however the function that holds it ends.
struct Secreto {
    std::vector<unsigned char> bytes;
    explicit Secreto(std::size_t n = 0) : bytes(n) {}
    ~Secreto() {
        // OPENSSL_cleanse is not optimised away, as a plain memset on memory about to be freed
        // could be.
        if (!bytes.empty()) OPENSSL_cleanse(bytes.data(), bytes.size());
    }
    // Without copies, the key bytes stay in one place that the destructor wipes.
    Secreto(const Secreto&) = delete;
    Secreto& operator=(const Secreto&) = delete;
};

struct Descriptor {
    // -1 means nothing to close. Code that closes the descriptor early must put -1 back, as
    // crear_clave does.
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

// `detalle` is a fragment without a final period, since the sentence around it adds one. The
// function never returns, so callers need no branch after it.
[[noreturn]] void fallar(const std::string& detalle) {
    throw ErrorProteccion("No se pudo proteger el dato secreto, así que no se guardó: " + detalle + ".");
}

std::string texto_errno(int e) { return std::strerror(e); }

std::string carpeta_de_datos_del_usuario() {
    // XDG says relative values are to be ignored.
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/') return xdg;
    const char* home = std::getenv("HOME");
    std::string casa = (home && home[0] == '/') ? home : "";
    // The account database is consulted only when HOME is missing or not absolute. An unknown user
    // leaves `resultado` null even though the call returns 0, hence both tests. pw_dir points into
    // `buf`, so it is copied to `casa` before the block ends.
    if (casa.empty()) {
        passwd pw{};
        passwd* resultado = nullptr;
        std::vector<char> buf(16384);
        if (getpwuid_r(geteuid(), &pw, buf.data(), buf.size(), &resultado) == 0 && resultado && pw.pw_dir &&
            pw.pw_dir[0] == '/')
            casa = pw.pw_dir;
    }
    if (casa.empty()) return {};
    return casa + "/.local/share";
}

std::string carpeta_de_clave() {
    {
        std::lock_guard<std::mutex> g(candado_pruebas);
        // A test folder is used exactly as given, without the program's subfolder.
        if (!carpeta_de_pruebas.empty()) return carpeta_de_pruebas;
    }
    const std::string base = carpeta_de_datos_del_usuario();
    if (base.empty()) return {};
    return base + "/" + CARPETA_PROGRAMA;
}

// mkdir -p with 0700 for every folder it creates; the last one is made private even when it existed.
void asegurar_carpeta(const std::string& carpeta) {
    // Visits each prefix that ends before a slash or at the end of the path. For "/a/b" it creates
    // "/a" at i = 2 and "/a/b" at i = 4; starting at 1 skips the root.
    for (std::size_t i = 1; i <= carpeta.size(); ++i) {
        if (i != carpeta.size() && carpeta[i] != '/') continue;
        const std::string parte = carpeta.substr(0, i);
        // EEXIST is accepted for anything with that name, even a file, so the checks after the
        // loop decide whether the last one is really a folder.
        if (::mkdir(parte.c_str(), 0700) != 0 && errno != EEXIST)
            fallar("no se pudo crear la carpeta «" + parte + "» (" + texto_errno(errno) + ")");
    }
    struct stat st {};
    if (::stat(carpeta.c_str(), &st) != 0)
        fallar("no se pudo abrir la carpeta «" + carpeta + "» (" + texto_errno(errno) + ")");
    if (!S_ISDIR(st.st_mode)) fallar("«" + carpeta + "» no es una carpeta");
    if (st.st_uid != geteuid()) fallar("la carpeta «" + carpeta + "» pertenece a otro usuario");
    // 077 selects the group and other permissions: 0755 & 077 is 055, not zero, so the folder is
    // changed to 0700. The owner check comes first because only a folder of this user may be used
    // at all.
    if ((st.st_mode & 077) != 0 && ::chmod(carpeta.c_str(), 0700) != 0)
        fallar("no se pudo hacer privada la carpeta «" + carpeta + "» (" + texto_errno(errno) + ")");
}

// A missing file is kept apart from an unreadable one because only the first may lead to a new
// key. Values sealed under a damaged key would not open with a fresh one.
enum class Lectura { leida, no_existe, error };

// Reads the 32-byte key file; `detalle` says why when it cannot.
Lectura leer_clave(const std::string& ruta, Secreto& clave, std::string& detalle) {
    Descriptor d;
    // O_NOFOLLOW refuses a symbolic link in place of the key file, and O_CLOEXEC keeps the
    // descriptor from programs this process may execute.
    d.fd = ::open(ruta.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (d.fd < 0) {
        if (errno == ENOENT) return Lectura::no_existe;
        detalle = "no se pudo leer la clave «" + ruta + "» (" + texto_errno(errno) + ")";
        return Lectura::error;
    }
    struct stat st {};
    // The open descriptor is examined, not the path, so these checks apply to the very file that
    // is read afterwards.
    if (::fstat(d.fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() ||
        st.st_size != static_cast<off_t>(LARGO_CLAVE)) {
        detalle = "la clave «" + ruta + "» está dañada o no pertenece a este usuario";
        return Lectura::error;
    }
    // Tightening the permissions is best effort; the key is read whatever the outcome.
    if ((st.st_mode & 077) != 0) ::fchmod(d.fd, 0600);
    clave.bytes.assign(LARGO_CLAVE, 0);
    std::size_t leidos = 0;
    while (leidos < LARGO_CLAVE) {
        // A read may return fewer bytes than asked, so the loop continues from `leidos` until all
        // 32 are in. An interrupted call is repeated, and an end of file before that is an error.
        const ssize_t n = ::read(d.fd, clave.bytes.data() + leidos, LARGO_CLAVE - leidos);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            detalle = "no se pudo leer la clave «" + ruta + "»";
            return Lectura::error;
        }
        leidos += static_cast<std::size_t>(n);
    }
    return Lectura::leida;
}

// Writes a fresh key under a temporary name and links it into place, so a concurrent reader never
// sees half a key and a concurrent creator's key wins cleanly.
void crear_clave(const std::string& carpeta, const std::string& ruta) {
    Secreto nueva(LARGO_CLAVE);
    if (RAND_bytes(nueva.bytes.data(), static_cast<int>(LARGO_CLAVE)) != 1)
        fallar("no se obtuvo azar seguro para la clave");
    // The temporary file lives in the same folder because a hard link cannot cross file systems.
    std::string plantilla = carpeta + "/.clave_nueva_XXXXXX";
    std::vector<char> nombre(plantilla.begin(), plantilla.end());
    nombre.push_back('\0');
    Descriptor d;
    // mkstemp replaces the X characters in place, so it needs a writable buffer with a terminator;
    // the final name is read back from it below.
    d.fd = ::mkstemp(nombre.data());
    if (d.fd < 0) fallar("no se pudo crear la clave en «" + carpeta + "» (" + texto_errno(errno) + ")");
    const std::string temporal(nombre.data());
    bool ok = ::fchmod(d.fd, 0600) == 0;
    std::size_t escritos = 0;
    while (ok && escritos < LARGO_CLAVE) {
        const ssize_t n = ::write(d.fd, nueva.bytes.data() + escritos, LARGO_CLAVE - escritos);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        else escritos += static_cast<std::size_t>(n);
    }
    // The key is flushed to disk before it gets its final name, so that name should not outlast a
    // crash without its contents.
    ok = ok && ::fsync(d.fd) == 0;
    // Saved at once because close and unlink may change errno before the message is built.
    const int error_escritura = errno;
    ::close(d.fd);
    d.fd = -1;
    if (!ok) {
        ::unlink(temporal.c_str());
        fallar("no se pudo escribir la clave en «" + carpeta + "» (" + texto_errno(error_escritura) + ")");
    }
    // link fails when the name already exists, where rename would replace the file and lose a key
    // that another process may already have used.
    const int enlace = ::link(temporal.c_str(), ruta.c_str());
    const int error_enlace = errno;
    ::unlink(temporal.c_str());
    // EEXIST is a normal outcome: another creator was first, and the caller then reads that key.
    if (enlace != 0 && error_enlace != EEXIST)
        fallar("no se pudo guardar la clave «" + ruta + "» (" + texto_errno(error_enlace) + ")");
}

std::string id_de_maquina() {
    for (const char* ruta : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        std::ifstream f(ruta);
        std::string id;
        // The first file with a non-empty first line wins; a missing or blank one passes on to the
        // next. getline drops the newline and the loop inside removes other trailing blanks.
        if (f && std::getline(f, id)) {
            while (!id.empty() && (id.back() == ' ' || id.back() == '\r' || id.back() == '\t')) id.pop_back();
            if (!id.empty()) return id;
        }
    }
    // Without an id the key file alone binds the protection, which is still this user's own.
    return {};
}

// The encryption key: the user's file key mixed with the machine's id, so a copied data folder does
// not open the secrets on another computer.
bool derivar(const Secreto& clave_archivo, Secreto& clave) {
    // This text is part of the derivation, so changing one character of it, or the machine's id,
    // yields another key and leaves existing values unreadable.
    const std::string info = std::string("veterinaria proteccion v1 maquina:") + id_de_maquina();
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_HKDF, nullptr),
                                                                   &EVP_PKEY_CTX_free);
    if (!ctx) return false;
    clave.bytes.assign(LARGO_CLAVE, 0);
    std::size_t largo = LARGO_CLAVE;
    // Derives with HKDF over SHA-256. The key file is the input secret and `info` the context, and
    // no salt is set. The chain stops at the first failing step; `largo` carries the buffer size
    // in and the produced size out, which must still be 32.
    return EVP_PKEY_derive_init(ctx.get()) > 0 && EVP_PKEY_CTX_set_hkdf_md(ctx.get(), EVP_sha256()) > 0 &&
           EVP_PKEY_CTX_set1_hkdf_key(ctx.get(), clave_archivo.bytes.data(),
                                      static_cast<int>(clave_archivo.bytes.size())) > 0 &&
           EVP_PKEY_CTX_add1_hkdf_info(ctx.get(), reinterpret_cast<const unsigned char*>(info.data()),
                                       static_cast<int>(info.size())) > 0 &&
           EVP_PKEY_derive(ctx.get(), clave.bytes.data(), &largo) > 0 && largo == LARGO_CLAVE;
}

// The key for protecting: read, or created on first use. Throws ErrorProteccion.
void clave_para_proteger(Secreto& clave) {
    const std::string carpeta = carpeta_de_clave();
    if (carpeta.empty()) fallar("no se encontró la carpeta de datos de este usuario");
    asegurar_carpeta(carpeta);
    const std::string ruta = carpeta + "/" + ARCHIVO_CLAVE;
    Secreto del_archivo;
    std::string detalle;
    Lectura r = leer_clave(ruta, del_archivo, detalle);
    if (r == Lectura::no_existe) {
        crear_clave(carpeta, ruta);
        // The file is read again instead of using the key just generated, so two processes that
        // start together end up with the same one.
        r = leer_clave(ruta, del_archivo, detalle);
        if (r == Lectura::no_existe) detalle = "la clave «" + ruta + "» desapareció al crearla";
    }
    // Covers both a key that existed but could not be used and a failed second read; `detalle`
    // holds the reason in each case.
    if (r != Lectura::leida) fallar(detalle);
    if (!derivar(del_archivo, clave)) fallar("no se pudo derivar la clave de protección");
}

// The key for unprotecting, never created: with no key nothing can have been protected.
bool clave_para_desproteger(Secreto& clave) {
    const std::string carpeta = carpeta_de_clave();
    if (carpeta.empty()) return false;
    Secreto del_archivo;
    std::string detalle;
    // The reason is dropped here: the caller only needs to know that there is no usable key.
    if (leer_clave(carpeta + "/" + ARCHIVO_CLAVE, del_archivo, detalle) != Lectura::leida) return false;
    return derivar(del_archivo, clave);
}

using Contexto = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

}  // namespace

std::string proteger_para_usuario(const std::string& datos) {
    if (fallo_simulado) fallar("la protección de datos de este usuario no está disponible");
    // The limit is 1 MiB (1,048,576 bytes), which also keeps the later conversion of the size to
    // int in range.
    if (datos.size() > 1u << 20) fallar("el dato es demasiado grande");
    Secreto clave;
    clave_para_proteger(clave);

    unsigned char nonce[LARGO_NONCE];
    // Each value gets a fresh nonce, because repeating one under the same key breaks the
    // protection of GCM. Protecting the same text twice therefore gives different results.
    if (RAND_bytes(nonce, sizeof nonce) != 1) fallar("no se obtuvo azar seguro");
    std::string salida;
    // For 5 bytes of data the version is at 0, the nonce at 1 to 12, the ciphertext at 13 to 17
    // and the tag at 18 to 33. GCM does not pad, so the ciphertext is as long as the data.
    salida.resize(1 + LARGO_NONCE + datos.size() + LARGO_ETIQUETA);
    auto* p = reinterpret_cast<unsigned char*>(salida.data());
    p[0] = VERSION;
    std::memcpy(p + 1, nonce, LARGO_NONCE);

    Contexto ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    int n = 0;
    int fin = 0;
    // The order matters: the cipher is chosen first, then the nonce length, and only then are the
    // key and nonce loaded. An update with a null output adds authenticated data without
    // encrypting it. The tag can be fetched only after the final step.
    const bool ok = ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
                    EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, LARGO_NONCE, nullptr) == 1 &&
                    EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, clave.bytes.data(), nonce) == 1 &&
                    // The version byte is authenticated too.
                    EVP_EncryptUpdate(ctx.get(), nullptr, &n, p, 1) == 1 &&
                    EVP_EncryptUpdate(ctx.get(), p + 1 + LARGO_NONCE, &n,
                                      reinterpret_cast<const unsigned char*>(datos.data()),
                                      static_cast<int>(datos.size())) == 1 &&
                    EVP_EncryptFinal_ex(ctx.get(), p + 1 + LARGO_NONCE + n, &fin) == 1 &&
                    static_cast<std::size_t>(n + fin) == datos.size() &&
                    EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, LARGO_ETIQUETA,
                                        p + 1 + LARGO_NONCE + datos.size()) == 1;
    if (!ok) {
        OPENSSL_cleanse(salida.data(), salida.size());
        fallar("falló el cifrado");
    }
    return salida;
}

bool parece_protegido(const std::string& bytes) {
    // Looks only at the size and the first byte and needs no key, so true does not promise that
    // the value will open.
    return bytes.size() >= 1 + LARGO_NONCE + LARGO_ETIQUETA && static_cast<unsigned char>(bytes[0]) == VERSION;
}

std::optional<std::string> desproteger_para_usuario(const std::string& protegido) {
    if (fallo_simulado) return std::nullopt;
    // The lower bound keeps the subtraction for `largo` from wrapping below zero. The upper one, 2
    // MiB, leaves room for the largest value that can be produced, 1 MiB plus 29 bytes.
    if (protegido.size() < 1 + LARGO_NONCE + LARGO_ETIQUETA || protegido.size() > 2u << 20) return std::nullopt;
    const auto* p = reinterpret_cast<const unsigned char*>(protegido.data());
    if (p[0] != VERSION) return std::nullopt;
    Secreto clave;
    if (!clave_para_desproteger(clave)) return std::nullopt;

    // Can be 0: a protected empty string is exactly 29 bytes and opens to an empty string, which
    // differs from nullopt.
    const std::size_t largo = protegido.size() - 1 - LARGO_NONCE - LARGO_ETIQUETA;
    std::string claro(largo, '\0');
    // The tag is copied because the OpenSSL call takes a non-const pointer and the input is const.
    std::vector<unsigned char> etiqueta(p + 1 + LARGO_NONCE + largo, p + protegido.size());
    Contexto ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    int n = 0;
    int fin = 0;
    auto* q = reinterpret_cast<unsigned char*>(claro.data());
    // Mirrors the encryption steps, with the version byte again as authenticated data. The tag
    // must be set before the final step, and until that step succeeds the bytes in `claro` are
    // unverified.
    const bool ok = ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
                    EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, LARGO_NONCE, nullptr) == 1 &&
                    EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, clave.bytes.data(), p + 1) == 1 &&
                    EVP_DecryptUpdate(ctx.get(), nullptr, &n, p, 1) == 1 &&
                    EVP_DecryptUpdate(ctx.get(), q, &n, p + 1 + LARGO_NONCE, static_cast<int>(largo)) == 1 &&
                    EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, LARGO_ETIQUETA, etiqueta.data()) == 1 &&
                    // Checks the tag: a tampered or foreign value stops here.
                    EVP_DecryptFinal_ex(ctx.get(), q + n, &fin) == 1;
    if (!ok) {
        // The decrypted bytes failed verification, so they are wiped and not handed out.
        OPENSSL_cleanse(claro.data(), claro.size());
        return std::nullopt;
    }
    return claro;
}

namespace pruebas {
void usar_carpeta_de_clave(const std::string& carpeta) {
    std::lock_guard<std::mutex> g(candado_pruebas);
    // Applies to the whole process and to later calls only; a call that already fetched its folder
    // keeps it.
    carpeta_de_pruebas = carpeta;
}
std::string carpeta_de_clave_de_pruebas() {
    std::lock_guard<std::mutex> g(candado_pruebas);
    return carpeta_de_pruebas;
}
void simular_fallo(bool fallar) { fallo_simulado = fallar; }
}  // namespace pruebas

}  // namespace plataforma
