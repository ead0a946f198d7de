"""A local SMTP server for the mail tests: STARTTLS required before AUTH, one account, each message
saved as it arrived and summarised as JSON.

    servidor_smtp.py CARPETA USUARIO CONTRASENA [relevo|implicito]

With "relevo" it is instead a relay of the clinic's own network: no TLS and no login. With
"implicito" it speaks TLS from the first byte (as port 465 does) and offers no STARTTLS.

Makes a throw-away CA and a certificate for 127.0.0.1 in CARPETA (ca.pem), listens on 127.0.0.1 on a
port the system picks and prints "PUERTO <n>". Every SMTP step it sees is appended to
CARPETA/eventos.txt; message N goes to CARPETA/mensaje_N.eml and CARPETA/mensaje_N.json.
"""
import asyncio
import datetime
import email
import email.policy
import ipaddress
import json
import os
import ssl
import sys

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword
from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.x509.oid import NameOID

carpeta, usuario, contrasena = sys.argv[1], sys.argv[2], sys.argv[3]
modo = sys.argv[4] if len(sys.argv) > 4 else ""
relevo = modo == "relevo"
implicito = modo == "implicito"


def anotar(texto):
    with open(os.path.join(carpeta, "eventos.txt"), "a", encoding="utf-8") as f:
        f.write(texto + "\n")


def certificados():
    ahora = datetime.datetime.utcnow()
    clave_ca = ec.generate_private_key(ec.SECP256R1())
    nombre_ca = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, "CA de pruebas")])
    ca = (x509.CertificateBuilder().subject_name(nombre_ca).issuer_name(nombre_ca)
          .public_key(clave_ca.public_key()).serial_number(x509.random_serial_number())
          .not_valid_before(ahora - datetime.timedelta(days=1))
          .not_valid_after(ahora + datetime.timedelta(days=2))
          .add_extension(x509.BasicConstraints(ca=True, path_length=None), critical=True)
          .sign(clave_ca, hashes.SHA256()))
    clave = ec.generate_private_key(ec.SECP256R1())
    cert = (x509.CertificateBuilder()
            .subject_name(x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, "127.0.0.1")]))
            .issuer_name(nombre_ca).public_key(clave.public_key())
            .serial_number(x509.random_serial_number())
            .not_valid_before(ahora - datetime.timedelta(days=1))
            .not_valid_after(ahora + datetime.timedelta(days=2))
            .add_extension(x509.SubjectAlternativeName(
                [x509.IPAddress(ipaddress.ip_address("127.0.0.1")), x509.DNSName("localhost")]), critical=False)
            .sign(clave_ca, hashes.SHA256()))
    ruta_ca = os.path.join(carpeta, "ca.pem")
    ruta_cert = os.path.join(carpeta, "servidor.pem")
    ruta_clave = os.path.join(carpeta, "servidor.key")
    with open(ruta_ca, "wb") as f:
        f.write(ca.public_bytes(serialization.Encoding.PEM))
    with open(ruta_cert, "wb") as f:
        f.write(cert.public_bytes(serialization.Encoding.PEM))
    with open(ruta_clave, "wb") as f:
        f.write(clave.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                                    serialization.NoEncryption()))
    contexto = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    contexto.load_cert_chain(ruta_cert, ruta_clave)
    return contexto


def cifrada(servidor, sesion):
    # STARTTLS fills the session's ssl; TLS from the first byte shows on the transport.
    return sesion.ssl is not None or servidor.transport.get_extra_info("ssl_object") is not None


def autenticar(servidor, sesion, sobre, mecanismo, datos):
    ok = (isinstance(datos, LoginPassword) and datos.login.decode() == usuario
          and datos.password.decode() == contrasena)
    anotar("AUTH %s %s tls=%s" % (mecanismo, "ok" if ok else "fallo", cifrada(servidor, sesion)))
    # handled=False makes the server answer 535 itself.
    return AuthResult(success=ok, handled=False)


def resumir(crudo):
    mensaje = email.message_from_bytes(crudo, policy=email.policy.default)
    resumen = {"asunto": str(mensaje["Subject"]), "de": str(mensaje["From"]), "para": str(mensaje["To"]),
               "cabeceras_crudas": {}, "partes": []}
    for k, v in email.message_from_bytes(crudo, policy=email.policy.compat32).items():
        resumen["cabeceras_crudas"][k] = v
    for parte in mensaje.walk():
        if parte.is_multipart():
            continue
        datos = parte.get_payload(decode=True) or b""
        entrada = {"tipo": parte.get_content_type(), "nombre": parte.get_filename(),
                   "disposicion": parte.get_content_disposition(), "bytes": len(datos)}
        if parte.get_content_maintype() == "text":
            entrada["texto"] = datos.decode(parte.get_content_charset() or "ascii")
        else:
            entrada["archivo"] = "adjunto_%d_%d.bin" % (Guardar.numero, len(resumen["partes"]))
            with open(os.path.join(carpeta, entrada["archivo"]), "wb") as f:
                f.write(datos)
        resumen["partes"].append(entrada)
    resumen["multiparte"] = mensaje.is_multipart()
    return resumen


class Guardar:
    numero = 0

    async def handle_MAIL(self, servidor, sesion, sobre, direccion, opciones):
        anotar("MAIL FROM " + direccion + (" tls=%s" % (sesion.ssl is not None) if relevo else ""))
        sobre.mail_from = direccion
        return "250 OK"

    async def handle_RCPT(self, servidor, sesion, sobre, direccion, opciones):
        anotar("RCPT TO " + direccion)
        sobre.rcpt_tos.append(direccion)
        return "250 OK"

    async def handle_DATA(self, servidor, sesion, sobre):
        Guardar.numero += 1
        crudo = sobre.original_content
        with open(os.path.join(carpeta, "mensaje_%d.eml" % Guardar.numero), "wb") as f:
            f.write(crudo)
        resumen = resumir(crudo)
        resumen["sobre_de"] = sobre.mail_from
        resumen["sobre_para"] = sobre.rcpt_tos
        with open(os.path.join(carpeta, "mensaje_%d.json" % Guardar.numero), "w", encoding="utf-8") as f:
            json.dump(resumen, f, ensure_ascii=False)
        anotar("DATA %d" % Guardar.numero)
        return "250 Guardado"


class SMTPAnotado(SMTP):
    def connection_made(self, transporte):
        # A STARTTLS upgrade calls this again with the TLS transport.
        if not getattr(self, "_ya_anotado", False):
            anotar("CONEXION tls" if transporte.get_extra_info("ssl_object") is not None else "CONEXION")
            self._ya_anotado = True
        super().connection_made(transporte)


async def principal():
    contexto = certificados()
    bucle = asyncio.get_running_loop()
    con_starttls = not relevo and not implicito
    # With TLS from the first byte the library sees no STARTTLS, so it must not ask for one before
    # AUTH; the login is still only ever seen encrypted (anotado as tls=True).
    servidor = await bucle.create_server(
        lambda: SMTPAnotado(Guardar(), hostname="127.0.0.1", tls_context=contexto if con_starttls else None,
                            require_starttls=con_starttls, authenticator=autenticar, auth_required=not relevo,
                            auth_require_tls=con_starttls),
        "127.0.0.1", 0, ssl=contexto if implicito else None)
    print("PUERTO %d" % servidor.sockets[0].getsockname()[1], flush=True)
    await servidor.serve_forever()


asyncio.run(principal())
