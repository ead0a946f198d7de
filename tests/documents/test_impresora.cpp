// Printing through lp/lpstat, with stand-in commands for the failures a real queue cannot produce.
#include "documents/impresora.h"

#include "comun/comandos_falsos.h"

#include <QFile>
#include <QImage>

#include <chrono>

using namespace std::chrono_literals;

namespace {
// A single black pixel on white is enough to tell, in the file lp received, that the drawing
// arrived and not just an image of the right size.
QImage imagen_de_prueba() {
    QImage img(40, 20, QImage::Format_RGB888);
    img.fill(Qt::white);
    img.setPixel(3, 3, qRgb(0, 0, 0));
    return img;
}

// A fake lp that keeps its arguments one per line and a copy of the file it was given.
QString lp_que_anota(const QString& argumentos, const QString& copia) {
    // The loop ends with the last argument, which is the file to print. It is copied while lp runs
    // because the caller removes its temporary file afterwards. The %s belongs to printf; arg()
    // replaces only %1 and %2.
    return QStringLiteral("printf '%s\\n' \"$@\" > '%1'\nfor a; do ultimo=\"$a\"; done\n/bin/cp \"$ultimo\" '%2'\n"
                          "echo 'request id is X-1 (1 file(s))'")
        .arg(argumentos, copia);
}
}  // namespace

using ImpresionPosix = ComandosFalsos;

TEST_F(ImpresionPosix, LpRecibeElNombreComoUnSoloArgumentoYElArchivoPng) {
    struct Caso {
        QString impresora;
        QStringList antes_del_archivo;
    };
    // A name with blanks and shell characters reaches lp whole: no shell ever sees it.
    const QString inyectado = ruta("inyectado");
    // Both marks take the same path, so a shell that read this name would create the file by
    // either command. Its absence at the end of the test is the proof.
    const QString raro = QStringLiteral("Caja 1; touch %1 $(touch %1)").arg(inyectado);
    // An empty name means the default printer: lp gets no -d at all, rather than -d with an empty
    // value.
    const Caso casos[] = {{"", {}}, {"Oficina", {"-d", "Oficina"}}, {raro, {"-d", raro}}};
    for (const Caso& c : casos) {
        // Written again for each case.
        script("lp", lp_que_anota(ruta("args"), ruta("copia.png")));
        const impresora::ResultadoImpresion r = impresora::imprimir_imagen(imagen_de_prueba(), c.impresora);
        EXPECT_TRUE(r.exito) << c.impresora.toStdString();
        EXPECT_EQ(r.mensaje, "Ticket enviado a la impresora.");
        QFile f(ruta("args"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QStringList args = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
        // One more than the options, for the file. An argument split at its blanks would raise the
        // count.
        ASSERT_EQ(args.size(), c.antes_del_archivo.size() + 1) << c.impresora.toStdString();
        EXPECT_TRUE(args.last().endsWith(".png"));
        args.removeLast();
        EXPECT_EQ(args, c.antes_del_archivo);
        QImage copia(ruta("copia.png"));
        EXPECT_EQ(copia.size(), QSize(40, 20));
        EXPECT_EQ(qGray(copia.pixel(3, 3)), 0);
        // imprimir_imagen has returned, so its temporary file must be gone by now, also after a
        // success.
        EXPECT_TRUE(temporales_sobrantes().isEmpty()) << temporales_sobrantes().join(",").toStdString();
    }
    EXPECT_FALSE(QFile::exists(inyectado));
}

TEST_F(ImpresionPosix, LosFallosDeLpDanSuMensajeYNoDejanArchivo) {
    struct Caso {
        const char* nombre;
        QString cuerpo;  // empty: no lp at all
        QString mensaje;
    };
    // The reason comes from stderr when there is one, without its outer blanks and ignoring
    // stdout; then from stdout; and a fixed text is used when lp says nothing. The last case uses
    // exec so that sleep takes the place of the shell, and ending the process ends the sleep too.
    const Caso casos[] = {
        {"rechazo con stderr", "echo 'salida' ; echo '  lp: The printer or class does not exist. ' >&2; exit 1",
         "lp: The printer or class does not exist."},
        {"rechazo con stdout", "echo ' solo salida '; exit 2", "solo salida"},
        {"rechazo mudo", "exit 1", "No se pudo enviar a la impresora seleccionada."},
        {"sin comando", "", "Este sistema no tiene un comando de impresión de imágenes disponible."},
        {"colgado", "exec /bin/sleep 60", "La impresora tardó demasiado en responder."},
    };
    // One second is enough for the fakes that answer and keeps the hung one from holding the test
    // for its 60.
    impresora::pruebas::fijar_limites(1s, 1s);
    for (const Caso& c : casos) {
        // The fake of the previous case would still be found, and the case without a command needs
        // there to be none.
        QFile::remove(QDir(bin).filePath("lp"));
        if (!c.cuerpo.isEmpty()) script("lp", c.cuerpo);
        const impresora::ResultadoImpresion r = impresora::imprimir_imagen(imagen_de_prueba(), "Oficina");
        EXPECT_FALSE(r.exito) << c.nombre;
        EXPECT_EQ(r.mensaje, c.mensaje) << c.nombre;
        EXPECT_TRUE(temporales_sobrantes().isEmpty()) << c.nombre;
    }
    // The limits are not part of the fixture, so they are put back before other tests run.
    impresora::pruebas::fijar_limites(0ms, 0ms);
}

TEST_F(ImpresionPosix, LpstatDaLaSegundaPalabraDeCadaLineaPrinter) {
    // The lines cover two blanks before the name, an indented detail, "printer" with no name and
    // an unrelated line. The exit code 1 does not discard the names already read.
    script("lpstat",
           "echo 'printer Oficina is idle.  enabled since Mon 01 Jan 2026'\n"
           "echo '\tAlerts: none'\necho 'printer'\necho 'scheduler is running'\n"
           "echo 'printer  Caja_2 disabled since Tue'\nexit 1");
    EXPECT_EQ(impresora::detectar_impresoras_sistema(), (QStringList{"Oficina", "Caja_2"}));
    EXPECT_EQ(impresora::motivo_de_no_detectar(), "");
}

TEST_F(ImpresionPosix, UnListadoFallidoDejaSuMotivoHastaElSiguiente) {
    impresora::pruebas::fijar_limites(1s, 1s);
    // No lpstat has been written yet, so this first listing fails for want of the command.
    EXPECT_TRUE(impresora::detectar_impresoras_sistema().isEmpty());
    EXPECT_EQ(impresora::motivo_de_no_detectar(),
              "No se pudo consultar el sistema de impresión (no se encontró el comando «lpstat»).");

    script("lpstat", "exec /bin/sleep 60");
    // The new reason replaces the earlier one; each listing leaves only its own.
    EXPECT_TRUE(impresora::detectar_impresoras_sistema().isEmpty());
    EXPECT_EQ(impresora::motivo_de_no_detectar(), "No se pudo consultar el sistema de impresión («lpstat» no contestó a tiempo).");

    // An empty answer is not a failure: the reason is emptied.
    script("lpstat", "exit 1");
    EXPECT_TRUE(impresora::detectar_impresoras_sistema().isEmpty());
    EXPECT_EQ(impresora::motivo_de_no_detectar(), "");
    impresora::pruebas::fijar_limites(0ms, 0ms);
}

// A fake lpstat that, like the real one, speaks the language of its environment: Spanish unless the
// C locale is asked for.
const char* const LPSTAT_BILINGUE = R"(idioma="${LC_ALL:-${LC_MESSAGES:-$LANG}}"
case "$idioma" in
C|POSIX) ingles=1 ;;
*) ingles= ;;
esac
case "$1" in
-p)
  if [ -n "$ingles" ]; then
    echo 'printer Oficina is idle.  enabled since Sun 27 Dec 2026 08:00:00'
    echo 'printer Caja_2 disabled since Sun 27 Dec 2026 08:00:00 -'
  else
    echo 'la impresora Oficina está inactiva. Activada desde dom 27 dic 2026 08:00:00'
    echo 'la impresora Caja_2 está desactivada desde dom 27 dic 2026 08:00:00 -'
  fi ;;
-d)
  if [ -n "$ingles" ]; then echo 'system default destination: Caja_2'
  else echo 'destino predeterminado del sistema: Caja_2'; fi ;;
esac)";

// Puts the process in a Spanish locale, as on a clinic's computer, and afterwards restores the
// four variables, which belong to the whole process and would otherwise reach later tests.
class ImpresionEnEspanol : public ComandosFalsos {
protected:
    void SetUp() override {
        ComandosFalsos::SetUp();
        // qgetenv gives a null array for a variable that is not set and an empty one for a
        // variable set to nothing; TearDown relies on the difference.
        for (const char* v : {"LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE"}) originales.append({v, qgetenv(v)});
        // LC_ALL and LC_MESSAGES outrank LANG, so with either of them set the Spanish below might
        // have no effect.
        qunsetenv("LC_ALL");
        qunsetenv("LC_MESSAGES");
        qputenv("LANG", "es_MX.UTF-8");
        qputenv("LANGUAGE", "es_MX:es");
    }
    void TearDown() override {
        for (const auto& [v, valor] : originales) {
            if (valor.isNull()) qunsetenv(v);
            else qputenv(v, valor);
        }
        // The base is undone last, the reverse of SetUp.
        ComandosFalsos::TearDown();
    }
    QList<std::pair<const char*, QByteArray>> originales;
};

TEST_F(ImpresionEnEspanol, LasImpresorasSeEncuentranConElSistemaEnEspanol) {
    script("lpstat", LPSTAT_BILINGUE);
    // The Spanish answer has no line starting with "printer", so both names appear only if lpstat
    // was run asking for the C locale.
    EXPECT_EQ(impresora::detectar_impresoras_sistema(), (QStringList{"Oficina", "Caja_2"}));
    EXPECT_EQ(impresora::motivo_de_no_detectar(), "");
    // This goes through the -d branch of the fake, whose answer also changes with the language.
    EXPECT_EQ(impresora::predeterminada_del_sistema(), std::optional<QString>("Caja_2"));
}

// A stopped print server is told apart from a computer without printers, whatever the language.
TEST_F(ImpresionEnEspanol, UnServidorDetenidoNoEsUnEquipoSinImpresoras) {
    struct Caso {
        const char* nombre;
        QString cuerpo;
        QString motivo;
    };
    // All of them exit with 1, so the code cannot tell them apart: what lpstat writes to stderr
    // decides. Silence or "No destinations added" is a computer without printers; a stopped
    // scheduler has its own advice; any other complaint is quoted in brackets.
    const Caso casos[] = {
        {"sin impresoras", "echo 'lpstat: No destinations added.' >&2; exit 1", ""},
        {"sin impresoras y mudo", "exit 1", ""},
        {"servidor detenido",
         "if [ \"$LC_ALL\" = C ]; then echo 'lpstat: Scheduler is not running.' >&2; "
         "else echo 'lpstat: El programador de tareas no se está ejecutando.' >&2; fi; exit 1",
         "No se pudo consultar el servidor de impresión: el servicio de impresión (CUPS) no está en marcha. "
         "Enciéndelo y vuelve a intentar."},
        {"otra queja", "echo 'lpstat: Bad file descriptor' >&2; exit 1",
         "No se pudo consultar el servidor de impresión (lpstat: Bad file descriptor)."},
    };
    for (const Caso& c : casos) {
        script("lpstat", c.cuerpo);
        EXPECT_TRUE(impresora::detectar_impresoras_sistema().isEmpty()) << c.nombre;
        EXPECT_EQ(impresora::motivo_de_no_detectar(), c.motivo) << c.nombre;
    }
    script("lpstat", "echo 'no system default destination'");
    // An answer that names no printer gives no value, not an empty name.
    EXPECT_EQ(impresora::predeterminada_del_sistema(), std::nullopt);
}

TEST(ImpresorasVirtuales, SeReconocenPorSuMarcaSinImportarMayusculasNiBlancos) {
    struct Caso {
        QString nombre;
        bool virtual_;
    };
    // The mark may be the whole name or a word inside it, as in "HP Fax 2000", and outer blanks do
    // not matter. An empty name counts as not virtual.
    const Caso casos[] = {{"  Microsoft Print to PDF  ", true}, {"Fax", true}, {"HP Fax 2000", true},
                          {"Guardar como PDF", true},        {"EPSON TM-T20", false}, {"", false}};
    for (const Caso& c : casos) EXPECT_EQ(impresora::es_virtual(c.nombre), c.virtual_) << c.nombre.toStdString();
}
