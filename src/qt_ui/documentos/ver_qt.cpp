/*
 * Builds the help windows of the menu: paged cards, two report images, the contact window, the
 * version window and a scored diagnosis of the computer. registrar ties each menu key to an opener
 * that builds its window and runs it modally until it closes. The diagnosis runs in two steps:
 * diagnostico_equipo measures the machine, then diagnostico_de turns the measurements into points
 * and a verdict without touching the system. The version window asks for the latest version on a
 * background worker, and the answer comes back to pintar_resultado, which keeps the address that
 * descargar later opens.
 */
#include "qt_ui/documentos/ver_qt.h"

#include "documents/contenido_ver.h"
#include "plataforma/sistema.h"
#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/kit/estilos_qt.h"
#include "qt_ui/kit/iconos_qt.h"
#include "qt_ui/kit/marco_qt.h"
#include "qt_ui/documentos/reporte_salida_qt.h"
#include "qt_ui/kit/segundo_plano_qt.h"
#include "qt_ui/documentos/ticket_qt.h"
#include "services/version.h"
#include "store/rutas.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMovie>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <system_error>

#ifndef VET_CORREO_CONTACTO
// The build can supply these three values. Each must be a string literal, because QStringLiteral
// below accepts nothing else.
#define VET_CORREO_CONTACTO ""
#endif
#ifndef VET_SITIO_CONTACTO
#define VET_SITIO_CONTACTO ""
#endif
#ifndef VET_FACEBOOK_CONTACTO
#define VET_FACEBOOK_CONTACTO ""
#endif

namespace ver_qt {

// These are mutable globals read twice: the contact window uses them to decide which buttons to
// build and what they say, and the click handlers read them again when pressed. A value changed
// while the window is open therefore alters what a click does but not the label.
QString CORREO = QStringLiteral(VET_CORREO_CONTACTO);
QString SITIO = QStringLiteral(VET_SITIO_CONTACTO);
QString FACEBOOK = QStringLiteral(VET_FACEBOOK_CONTACTO);

QPushButton* boton(const QString& texto, const QString& fondo, std::function<void()> al_pulsar, const QString& color_texto) {
    return marco_qt::boton(texto, fondo, std::move(al_pulsar), {.color_texto = color_texto, .alto = 36});
}

namespace {

QPushButton* boton_gris(const QString& texto, std::function<void()> al_pulsar) {
    return boton(texto, estilos_qt::FONDO_ALT, std::move(al_pulsar), QStringLiteral("#333333"));
}

// Returns the layout that callers fill from top to bottom, so the order of their addWidget calls
// is the order on screen.
QVBoxLayout* armar(QDialog* d, const QString& emoji, const QString& titulo, int ancho_minimo = 0) {
    return marco_qt::armar_marco(d, {.emoji = emoji, .titulo = titulo, .margenes = {20, 14, 20, 16},
                                     .ancho_minimo = ancho_minimo});
}

// The file system's own answer: a mount table (what QStorageInfo reads) can disagree with it in a
// container or chroot and then finds no disk at all.
std::optional<double> disco_libre_gb() {
    // The overload taking an error_code reports a failure here instead of throwing, so an
    // unreadable path ends as "not detected" in the diagnosis.
    std::error_code e;
    const auto espacio = std::filesystem::space(rutas::BASE_DIR().toStdU16String(), e);
    // The standard library marks a figure it could not determine with the largest uintmax_t;
    // without this check it would appear as an enormous free disk.
    if (e || espacio.available == static_cast<std::uintmax_t>(-1)) return std::nullopt;
    // The divisor is 1024³, so 5368709120 bytes give 5.0. The available figure is what an ordinary
    // process may use, which can be less than the total free space.
    return static_cast<double>(espacio.available) / 1073741824.0;
}

}  // namespace

// The scale is a percentage where 96 logical dots per inch are 100; 120 dots give 125 and 144 give
// 150.
MedidasPantalla medidas_de_pantalla() {
    const QScreen* s = QGuiApplication::primaryScreen();
    if (!s) return {};
    // Halves to the even one, like the rounding the page's figures were written against.
    const int escala = static_cast<int>(std::nearbyint(s->logicalDotsPerInch() / 96.0 * 100.0));
    return {s->geometry().width(), s->geometry().height(), escala};
}

// The limits are tested from the highest down and each includes its own value: 75 is "Bueno", 74
// is "Aceptable". Reordering the tests would let a lower band catch the higher scores.
QString veredicto_de(int puntaje) {
    if (puntaje >= 90) return QStringLiteral("Excelente: este equipo supera los requisitos recomendados.");
    if (puntaje >= 75) return QStringLiteral("Bueno: este equipo cumple los requisitos recomendados.");
    if (puntaje >= 50) return QStringLiteral("Aceptable: cumple los mínimos, pero no todos los recomendados.");
    if (puntaje >= 25)
        return QStringLiteral("Limitado: no cumple varios requisitos mínimos; el programa puede ir lento o verse mal.");
    return QStringLiteral("Este equipo no cumple los requisitos mínimos.");
}

// The maximum points are 35 for the system, 25 for memory, 15 for disk and 25 for the screen, 100
// in total, the scale veredicto_de expects. A value that could not be detected earns the middle
// score of its part instead of zero. With system, memory and disk all unknown, a 1366 x 768 screen
// at 100% still gets 20 + 15 + 8 + 12 + 5 = 60, "Aceptable".
reporte::Diagnostico diagnostico_de(const MedidasEquipo& m) {
    const QString nada = QStringLiteral("No se pudo detectar");
    QList<reporte::ParteDiagnostico> partes;
    if (m.build_windows) {
        // Windows 11 still reports major version 10, so the build number tells them apart; its
        // first release was build 22000.
        const bool once = *m.build_windows >= 22000;
        partes.append({QStringLiteral("Sistema operativo"),
                       QStringLiteral("Windows %1 (build %2), 64 bits").arg(once ? 11 : 10).arg(*m.build_windows),
                       once ? 35 : 20, 35});
    } else {
        partes.append({QStringLiteral("Sistema operativo"), nada, 20, 35});
    }
    // The points use the exact figure while the text rounds it to one decimal: 7.96 is shown as
    // "8.0 GB" but stays under 8 and earns 15.
    if (m.ram_gb)
        partes.append({QStringLiteral("Memoria RAM"), QString::asprintf("%.1f GB", *m.ram_gb),
                       *m.ram_gb >= 8 ? 25 : *m.ram_gb >= 4 ? 15 : 0, 25});
    else
        partes.append({QStringLiteral("Memoria RAM"), nada, 15, 25});
    // The same rounding applies here: 0.97 is shown as "1.0 GB libres" and earns 8, not 15.
    if (m.disco_libre_gb)
        partes.append({QStringLiteral("Espacio en disco libre"), QString::asprintf("%.1f GB libres", *m.disco_libre_gb),
                       *m.disco_libre_gb >= 1 ? 15 : *m.disco_libre_gb >= 0.2 ? 8 : 0, 15});
    else
        partes.append({QStringLiteral("Espacio en disco libre"), nada, 8, 15});
    const MedidasPantalla& p = m.pantalla;
    // Both sides must reach the limit. 1920 x 1050 falls to the 12 points of the second step, and
    // an upright 1080 x 1920 gets 0 because its width is under 1366.
    const int resolucion = p.ancho >= 1920 && p.alto >= 1080 ? 20 : p.ancho >= 1366 && p.alto >= 768 ? 12 : 0;
    // Only a scale of exactly 100 adds the 5 extra points, so the full 25 need both the large
    // resolution and no scaling.
    partes.append({QStringLiteral("Pantalla"),
                   QStringLiteral("%1 x %2 px, escala de Windows al %3%").arg(p.ancho).arg(p.alto).arg(p.escala),
                   resolucion + (p.escala == 100 ? 5 : 0), 25});
    // For example, build 22631, 16 GB of memory, 0.5 GB free and 1366 x 768 at 125% add up to 35 +
    // 25 + 8 + 12 = 80, "Bueno".
    int puntaje = 0;
    for (const auto& parte : partes) puntaje += parte.puntos;
    return {puntaje, veredicto_de(puntaje), partes};
}

// The three screen values count only together: if one is missing, the others are ignored and the
// primary screen is measured.
reporte::Diagnostico diagnostico_equipo(std::optional<int> ancho, std::optional<int> alto, std::optional<int> escala) {
    MedidasEquipo m;
    if (const auto b = plataforma::build_de_windows()) m.build_windows = static_cast<int>(*b);
    m.ram_gb = contenido_ver::_ram_total_gb();
    m.disco_libre_gb = disco_libre_gb();
    m.pantalla = ancho && alto && escala ? MedidasPantalla{*ancho, *alto, *escala} : medidas_de_pantalla();
    return diagnostico_de(m);
}

// The caller owns the window through the unique_ptr although it also has a Qt parent. The pointer
// must let go before the parent is destroyed, or both would delete the same window.
std::unique_ptr<DialogoPaginado> abrir_consejos(QWidget* padre, Database& db) {
    return std::make_unique<DialogoPaginado>(padre, db, QStringLiteral("Consejos del sistema"), QStringLiteral("💡"),
                                             contenido_ver::CONSEJOS_SISTEMA, QStringLiteral("Consejo"),
                                             QStringLiteral("Siguiente consejo ▶"));
}

std::unique_ptr<DialogoPaginado> abrir_lineamientos(QWidget* padre, Database& db) {
    return std::make_unique<DialogoPaginado>(padre, db, QStringLiteral("Lineamientos"), QStringLiteral("📖"),
                                             contenido_ver::LINEAMIENTOS_SISTEMA, QStringLiteral("Lineamiento"),
                                             QStringLiteral("Siguiente ▶"));
}

std::unique_ptr<DialogoReporte> abrir_nosotros(QWidget* padre, Database& db) {
    const auto& n = contenido_ver::NOSOTROS;
    const QImage imagen = reporte::generar_nosotros_imagen(n.marca, n.subtitulo_marca, reporte_salida_qt::nombre_negocio(db),
                                                           n.parrafos, n.mision_titulo, n.mision_texto, n.cierre);
    return std::make_unique<DialogoReporte>(padre, db, imagen, QStringLiteral("nosotros.pdf"), false);
}

// The machine is measured again at each opening, before the window exists, so the image shows the
// state at that moment.
std::unique_ptr<DialogoReporte> abrir_compatibilidad(QWidget* padre, Database& db) {
    const QImage imagen =
        reporte::generar_compatibilidad_imagen(reporte_salida_qt::nombre_negocio(db), 900, diagnostico_equipo());
    return std::make_unique<DialogoReporte>(padre, db, imagen, QStringLiteral("compatibilidad.pdf"), false);
}

// In the one-line openers the unique_ptr is a temporary that lives until the end of the statement,
// so the window survives the whole exec call and is destroyed right after it.
void registrar(pantallas_qt::Registro& registro) {
    registro.abridor(QStringLiteral("nosotros"),
                     [](const pantallas_qt::ContextoMenu& c) { abrir_nosotros(c.ventana, c.db)->exec(); });
    registro.abridor(QStringLiteral("lineamientos"),
                     [](const pantallas_qt::ContextoMenu& c) { abrir_lineamientos(c.ventana, c.db)->exec(); });
    registro.abridor(QStringLiteral("consejos"),
                     [](const pantallas_qt::ContextoMenu& c) { abrir_consejos(c.ventana, c.db)->exec(); });
    registro.abridor(QStringLiteral("compatibilidad"),
                     [](const pantallas_qt::ContextoMenu& c) { abrir_compatibilidad(c.ventana, c.db)->exec(); });
    registro.abridor(QStringLiteral("contacto"), [](const pantallas_qt::ContextoMenu& c) {
        DialogoContacto d(c.ventana, c.db);
        d.exec();
    });
    registro.abridor(QStringLiteral("version"), [](const pantallas_qt::ContextoMenu& c) {
        DialogoVersion d(c.ventana);
        d.exec();
    });
}

}  // namespace ver_qt

// ---------------------------------------------------------------- paged cards

DialogoPaginado::DialogoPaginado(QWidget* padre, Database& db, const QString& titulo, const QString& emoji,
                                 QList<contenido_ver::Tarjeta> tarjetas, const QString& etiqueta,
                                 const QString& texto_siguiente)
    : QDialog(padre), negocio_(reporte_salida_qt::nombre_negocio(db)), titulo_(titulo), tarjetas_(std::move(tarjetas)),
      etiqueta_(etiqueta) {
    // The business name was read in the initializer list, so turning pages does not query the
    // database again.
    auto* cuerpo = ver_qt::armar(this, emoji, titulo);
    ui.tarjeta = new QLabel(this);
    ui.tarjeta->setAlignment(Qt::AlignCenter);
    ui.tarjeta->setStyleSheet(QStringLiteral("QLabel { background: #dddddd; }"));
    cuerpo->addWidget(ui.tarjeta, 1);
    cuerpo->addSpacing(10);
    ui.anterior = ver_qt::boton_gris(QStringLiteral("◀ Anterior"), [this] { anterior(); });
    ui.siguiente = ver_qt::boton(texto_siguiente, estilos_qt::PRIMARIO, [this] { siguiente(); });
    ui.cerrar = ver_qt::boton_gris(QStringLiteral("Cerrar"), [this] { reject(); });
    auto* fila = new QHBoxLayout;
    fila->addStretch();
    for (QPushButton* b : {ui.anterior, ui.siguiente, ui.cerrar}) fila->addWidget(b);
    fila->addStretch();
    cuerpo->addLayout(fila);
    // Comes after the label is created, because dibujar writes its pixmap there.
    dibujar();
}

// Renders the current card into a picture and puts it on the label. With no cards the label stays
// blank.
void DialogoPaginado::dibujar() {
    if (tarjetas_.isEmpty()) return;
    const contenido_ver::Tarjeta& t = tarjetas_[posicion_];
    // posicion_ counts from zero and the picture gets it from one: the first of 12 cards is passed
    // as 1 and 12.
    const QImage imagen = reporte::generar_consejo_imagen(negocio_, posicion_ + 1, static_cast<int>(tarjetas_.size()),
                                                          t.titulo, t.texto, t.icono, 640, titulo_, etiqueta_);
    ui.tarjeta->setPixmap(ticket_qt::pixmap_de(imagen));
}

// Wraps from the last card to the first: with 5 cards, position 4 becomes 5 % 5 = 0. The empty
// check also prevents a remainder by zero.
void DialogoPaginado::siguiente() {
    if (tarjetas_.isEmpty()) return;
    posicion_ = (posicion_ + 1) % static_cast<int>(tarjetas_.size());
    dibujar();
}

void DialogoPaginado::anterior() {
    if (tarjetas_.isEmpty()) return;
    const int n = static_cast<int>(tarjetas_.size());
    // Adding n first keeps the value from going negative, since % in C++ keeps the sign. With 5
    // cards, position 0 gives (0 + 5 - 1) % 5 = 4; without n it would be -1, outside the list.
    posicion_ = (posicion_ + n - 1) % n;
    dibujar();
}

// ---------------------------------------------------------------- contact

DialogoContacto::DialogoContacto(QWidget* padre, Database& db) : QDialog(padre) {
    (void)db;  // kept by the Part's signature; the window reads nothing stored
    auto* cuerpo = ver_qt::armar(this, QStringLiteral("📞"), QStringLiteral("Contacto"), 460);
    const QString ruta = QDir(rutas::BASE_DIR()).filePath(ver_qt::ARCHIVO_VIDEO);
    if (QFileInfo(ruta).isFile()) {
        // The empty format lets Qt recognise the type from the file's content.
        auto* movie = new QMovie(ruta, QByteArray(), this);
        movie->setCacheMode(QMovie::CacheAll);
        // Width and height get the same value, so an animation that is not square is stretched to
        // a square.
        movie->setScaledSize(QSize(ver_qt::ANCHO_VIDEO, ver_qt::ANCHO_VIDEO));
        if (movie->isValid()) {
            // Set only for a playable file, so done never reaches the movie deleted in the other
            // branch.
            animacion_ = movie;
            ui.video = new QLabel(this);
            ui.video->setAlignment(Qt::AlignCenter);
            ui.video->setMovie(movie);
            cuerpo->addWidget(ui.video);
            cuerpo->addSpacing(16);
            movie->start();
        } else {
            delete movie;  // an unplayable file changes only the look
        }
    }
    if (!ver_qt::SITIO.isEmpty()) {
        // The button shows just the host. An address written without a scheme parses with no host,
        // and then the full text is shown.
        const QString dominio = QUrl(ver_qt::SITIO).host();
        ui.sitio = ver_qt::boton(QStringLiteral("🌐  ") + (dominio.isEmpty() ? ver_qt::SITIO : dominio), estilos_qt::PRIMARIO,
                                 [] { reporte_salida_qt::abrir_direccion()(QUrl(ver_qt::SITIO)); });
        cuerpo->addWidget(ui.sitio);
        cuerpo->addSpacing(8);
    }
    if (!ver_qt::CORREO.isEmpty()) {
        ui.correo = ver_qt::boton_gris(QStringLiteral("✉  %1").arg(ver_qt::CORREO), [this] { copiar_correo(); });
        cuerpo->addWidget(ui.correo);
    }
    // Created blank at opening so that copiar_correo has a place to write its confirmation.
    ui.aviso = marco_qt::etiqueta(QString(), QString(), this);
    ui.aviso->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(estilos_qt::EXITO));
    cuerpo->addWidget(ui.aviso);
    if (!ver_qt::FACEBOOK.isEmpty()) {
        cuerpo->addSpacing(8);
        ui.facebook = ver_qt::boton(QStringLiteral("Síguenos en Facebook"), ver_qt::AZUL_FACEBOOK,
                                    [] { reporte_salida_qt::abrir_direccion()(QUrl(ver_qt::FACEBOOK)); });
        cuerpo->addWidget(ui.facebook);
    }
    cuerpo->addStretch();
    ui.cerrar = ver_qt::boton_gris(QStringLiteral("Cerrar"), [this] { reject(); });
    cuerpo->addLayout(marco_qt::fila_de_botones({ui.cerrar}));
}

// The copy comes before the mail program is opened, so the address is on the clipboard whatever
// happens to the mailto request.
void DialogoContacto::copiar_correo() {
    QGuiApplication::clipboard()->setText(ver_qt::CORREO);
    ui.aviso->setText(QStringLiteral("Dirección copiada al portapapeles"));
    // A counter computer may have no mail program: the label speaks only of the copy.
    reporte_salida_qt::abrir_direccion()(QUrl(QStringLiteral("mailto:") + ver_qt::CORREO));
}

// QDialog passes accept, reject and closing the window through here, so one stop covers them all
// and the animation does not keep running in a hidden window.
void DialogoContacto::done(int resultado) {
    if (animacion_) animacion_->stop();
    QDialog::done(resultado);
}

// ---------------------------------------------------------------- version

DialogoVersion::DialogoVersion(QWidget* padre, bool buscar_ya, const std::optional<QString>& url_catalogo)
    : QDialog(padre), url_catalogo_(url_catalogo.value_or(version::URL_CATALOGO)) {
    setWindowTitle(QStringLiteral("Versión"));
    iconos_qt::poner_icono_ventana(this, QStringLiteral("ℹ"));
    setModal(true);
    setMinimumWidth(420);
    setStyleSheet(estilos_qt::hoja_de(padre));
    // Must exist before the end of the constructor, where buscar may already use it.
    trabajo_ = new TrabajoEnSegundoPlano(this);

    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(40, 28, 40, 22);
    raiz->setAlignment(Qt::AlignHCenter);

    ui.logo = new QLabel(this);
    ui.logo->setAlignment(Qt::AlignCenter);
    QImageReader lector(QDir(rutas::BASE_DIR()).filePath(ver_qt::ARCHIVO_LOGO));
    const QImage logo = lector.read();
    // A missing file and an unreadable one both give a null image, and the name is written as text
    // instead.
    if (!logo.isNull()) {
        ui.logo->setPixmap(QPixmap::fromImage(
            logo.scaledToWidth(ver_qt::ANCHO_LOGO, Qt::SmoothTransformation)));
        ui.logo->setStyleSheet(QStringLiteral("QLabel { background: white; border-radius: 10px; padding: 14px; }"));
    } else {
        ui.logo->setText(QStringLiteral("Brivanto"));
        ui.logo->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 16pt; font-weight: 600; }")
                                   .arg(estilos_qt::PRIMARIO));
    }
    raiz->addWidget(ui.logo, 0, Qt::AlignHCenter);
    raiz->addSpacing(16);
    auto* version_l = marco_qt::etiqueta(QStringLiteral("Versión %1").arg(version::VERSION), QString(), this);
    version_l->setStyleSheet(QStringLiteral("QLabel { font-weight: 600; }"));
    version_l->setAlignment(Qt::AlignCenter);
    raiz->addWidget(version_l);
    auto* producto = marco_qt::etiqueta(QStringLiteral("Kelmora"), QStringLiteral("ayuda"), this);
    producto->setObjectName(QStringLiteral("ayuda"));
    producto->setAlignment(Qt::AlignCenter);
    raiz->addWidget(producto);
    raiz->addSpacing(14);
    ui.estado = marco_qt::etiqueta(QString(), QStringLiteral("ayuda"), this);
    ui.estado->setObjectName(QStringLiteral("ayuda"));
    ui.estado->setAlignment(Qt::AlignCenter);
    ui.estado->setWordWrap(true);
    raiz->addWidget(ui.estado);

    ui.descargar = ver_qt::boton(QStringLiteral("⬇  Descargar la nueva versión"), estilos_qt::EXITO, [this] { descargar(); });
    // Stays hidden until pintar_resultado finds a newer version and has stored its address.
    ui.descargar->hide();
    ui.buscar = ver_qt::boton_gris(QStringLiteral("Buscar actualizaciones"), [this] { buscar(); });
    ui.cerrar = ver_qt::boton_gris(QStringLiteral("Cerrar"), [this] { reject(); });
    raiz->addWidget(ui.descargar);
    raiz->addWidget(ui.buscar);
    raiz->addSpacing(10);
    raiz->addWidget(ui.cerrar);

    // Without a catalogue address there is nothing to ask, so the button goes away; buscar makes
    // the same check for calls from elsewhere.
    if (url_catalogo_.isEmpty()) {
        ui.buscar->hide();
        ui.estado->setText(QStringLiteral("Esta copia no busca versiones nuevas en internet."));
    } else if (buscar_ya) {
        buscar();
    }
}

bool DialogoVersion::buscando() const { return trabajo_->ocupado(); }

void DialogoVersion::buscar() {
    // One query at a time: a call made while the worker is busy does nothing.
    if (url_catalogo_.isEmpty() || trabajo_->ocupado()) return;
    // Both buttons go away during the query, so each path of pintar_resultado has to show "Buscar
    // actualizaciones" again.
    ui.buscar->hide();
    ui.descargar->hide();
    ui.estado->setText(QStringLiteral("Buscando actualizaciones…"));
    // The worker gets its own copy because it may still be running after the window and its
    // members are gone.
    const QString url = url_catalogo_;
    // The worker outlives a closed window without blocking it; its answer is then dropped.
    trabajo_->lanzar<ResultadoServicio>([url] { return version::consultar_ultima_version(url); },
                                        [this](ResultadoServicio r) { pintar_resultado(r.exito, r.datos); });
}

void DialogoVersion::pintar_resultado(bool exito, const QVariantMap& datos) {
    if (!exito) {
        const QString error = datos.value(QStringLiteral("error")).toString();
        // The service's own message is preferred; the general sentence covers a failure that came
        // without one.
        ui.estado->setText(error.isEmpty() ? QStringLiteral("No se pudo consultar.") : error);
        ui.buscar->show();
        return;
    }
    const QString publicada = datos.value(QStringLiteral("version")).toString();
    if (version::hay_version_nueva(version::VERSION, publicada)) {
        // Stored before the download button appears, because descargar reads it on the click.
        url_descarga_ = datos.value(QStringLiteral("url")).toString();
        const QVariant peso = datos.value(QStringLiteral("peso_mb"));
        // Text that is not a number converts to 0.0, so it is left out just like a missing or zero
        // size. A size of 12.5 adds "(12.5 MB)" after the version.
        const bool con_peso = peso.isValid() && !peso.isNull() && peso.toDouble() != 0.0;
        ui.estado->setText(QStringLiteral("Hay una versión nueva en la página: %1%2")
                               .arg(publicada, con_peso ? QStringLiteral("  (%1 MB)").arg(peso.toString()) : QString()));
        ui.descargar->show();
    } else {
        ui.estado->setText(QStringLiteral("Tu sistema está actualizado."));
    }
    // Reached with or without a newer version; the failure path shows the button itself before
    // returning.
    ui.buscar->show();
}

void DialogoVersion::descargar() {
    // Only an https address on the catalogue's own host leaves for the browser; anything else goes
    // to the maker's downloads page.
    const QUrl catalogo(url_catalogo_);
    // When no address was stored this is an empty QUrl, which is not valid, so the downloads page
    // opens.
    const QUrl kept(url_descarga_.value_or(QString()));
    // Whole host names are compared, ignoring case, so a subdomain of the catalogue's host counts
    // as a different one.
    const bool confiable = kept.isValid() && kept.scheme() == QStringLiteral("https") && !kept.host().isEmpty() &&
                           kept.host().compare(catalogo.host(), Qt::CaseInsensitive) == 0;
    reporte_salida_qt::abrir_direccion()(confiable ? kept : QUrl(version::pagina_descargas(url_catalogo_)));
}
