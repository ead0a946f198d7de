"""Seed corpora for the fuzz targets: valid inboxes of every kind against the fuzz store's clinic,
envelopes sealed with the fuzz key, and raw HTTP requests to the server (some carrying those
envelopes). Usage: semillas.py FOLDER"""
import base64
import hashlib
import json
import os
import sys

from cryptography.fernet import Fernet

CLAVE = "clave-de-fuzzing-0123456789abcde"


def canonico(d):
    return json.dumps(d, sort_keys=True, separators=(",", ":"), ensure_ascii=False)


def operaciones():
    return [
        {"uuid": "sem-cli-0001", "tipo": "cliente_nuevo", "datos": {"nombre": "Rosa", "telefono": "55 1234 0001"}},
        {"uuid": "sem-mas-0001", "tipo": "mascota_nueva", "cliente": {"uuid": "sem-cli-0001"},
         "datos": {"nombre": "Pelusa", "especie": "Gato", "sexo": "Hembra", "fecha_nacimiento": "2024-01-15",
                   "peso_kg": 3.5, "esterilizado": True}},
        {"uuid": "sem-cmo-0001", "tipo": "cliente_modificado", "cliente": {"id": 1},
         "antes": {"nombre": "Ana López"}, "datos": {"nombre": "Ana María López", "correo": "a@x.mx"}},
        {"uuid": "sem-mmo-0001", "tipo": "mascota_modificada", "mascota": {"id": 1}, "cliente": {"id": 2},
         "antes": {"cliente": {"id": 1}, "peso_kg": None}, "datos": {"peso_kg": 12.5, "microchip": "0012"}},
        {"uuid": "sem-cit-0001", "tipo": "cita_nueva", "creada": "2026-09-25 10:00:00", "cliente": {"id": 1},
         "mascota": {"id": 1},
         "datos": {"servicio_id": 1, "atiende": "luis", "fecha": "2026-09-28", "hora": "10:15", "duracion": 30}},
        {"uuid": "sem-cmv-0001", "tipo": "cita_movida", "cita": {"id": 2},
         "antes": {"fecha": "2026-09-28", "hora": "12:00", "atiende": "luis"}, "datos": {"hora": "13:00", "atiende": "beto"}},
        {"uuid": "sem-ces-0001", "tipo": "cita_estado", "cita": {"id": 3}, "estado": "Cancelada"},
        {"uuid": "sem-ven-0001", "tipo": "venta", "creada": "2026-09-26 09:00:00", "cliente": {"id": 1},
         "mascota": {"id": 1}, "cita": {"id": 1},
         "datos": {"metodo_pago": "Efectivo", "total": 580, "recibido": 600, "folio": "F-1",
                   "renglones": [{"tipo": "producto", "nombre": "Croquetas", "cantidad": 2, "precio": 250,
                                  "producto": {"id": 1}},
                                 {"tipo": "producto", "nombre": "Tramadol", "cantidad": 1, "precio": 80,
                                  "producto": {"id": 2}},
                                 {"tipo": "servicio", "nombre": "Baño", "precio": 150, "servicio_id": 1},
                                 {"tipo": "traslado", "precio": 0}],
                   "receta": {"diagnostico": "Otitis", "peso_kg": 12, "temperatura": 38.5,
                              "proxima_revision": "2026-10-10", "doctor_id": 1}}},
        {"uuid": "sem-pnu-0001", "tipo": "producto_nuevo",
         "datos": {"nombre": "Collar", "codigo": "COL-1", "categoria": "alimento", "precio_costo": 40,
                   "precio_venta": 95.5, "stock": 6, "stock_minimo": 2, "controla_stock": True}},
        {"uuid": "sem-pen-0001", "tipo": "producto_entrada", "producto": {"uuid": "sem-pnu-0001"},
         "datos": {"cantidad": 4, "motivo": ""}},
        {"uuid": "sem-fut-0001", "tipo": "receta_nueva", "datos": {}},
        {"uuid": "corto", "tipo": "cliente_nuevo", "datos": {}},
    ]


def main():
    carpeta = sys.argv[1]
    bandejas = os.path.join(carpeta, "bandejas")
    sobres = os.path.join(carpeta, "sobres")
    os.makedirs(bandejas, exist_ok=True)
    os.makedirs(sobres, exist_ok=True)
    ops = operaciones()
    todas = {"telefono": "Moto de Ana", "usuario": "ana", "operaciones": ops}
    piezas = [todas, {"operaciones": []}, {"telefono": "", "usuario": "nadie", "operaciones": ops[:2]}]
    piezas += [{"telefono": "T", "usuario": "luis", "operaciones": [o]} for o in ops]
    for n, b in enumerate(piezas):
        with open(os.path.join(bandejas, "semilla_%02d.json" % n), "wb") as f:
            f.write(b"\x00" + json.dumps(b, ensure_ascii=False).encode("utf-8"))
    for n in range(8):
        with open(os.path.join(bandejas, "generada_%02d" % n), "wb") as f:
            f.write(bytes([1]) + os.urandom(200))
    llave = base64.urlsafe_b64encode(hashlib.sha256(CLAVE.encode()).digest())
    fernet = Fernet(llave)
    for n, b in enumerate(piezas[:6]):
        claro = canonico(b).encode("utf-8")
        sobre = {"tipo": "movil_bandeja", "version": 1, "cifrado": {"kdf": "sha256-directo"},
                 "carga": fernet.encrypt(claro).decode("ascii")}
        with open(os.path.join(sobres, "sobre_%02d" % n), "wb") as f:
            f.write(b"\x01" + json.dumps(sobre).encode("utf-8"))
        with open(os.path.join(sobres, "claro_%02d" % n), "wb") as f:
            f.write(b"\x00" + claro)
    pedidos = os.path.join(carpeta, "pedidos")
    os.makedirs(pedidos, exist_ok=True)

    def post(ruta, cuerpo, extra=b""):
        return (b"POST " + ruta + b" HTTP/1.0\r\nContent-Length: " + str(len(cuerpo)).encode() + b"\r\n" + extra +
                b"\r\n" + cuerpo)

    def sobre_de(datos):
        return json.dumps({"tipo": "movil_pedido", "version": 1, "cifrado": {"kdf": "sha256-directo"},
                           "carga": fernet.encrypt(canonico(datos).encode("utf-8")).decode("ascii")}).encode()

    crudos = [
        b"GET /quien HTTP/1.0\r\n\r\n",
        b"GET /quien HTTP/1.1\r\nHost: 192.168.1.20:45460\r\nAccept-Encoding: identity\r\n\r\n",
        b"GET /quien?x=1 HTTP/1.0\n\n",
        b"PUT /movil/bandeja HTTP/1.0\r\nContent-Length: 2\r\n\r\n{}",
        b"POST /movil/bandeja HTTP/1.0\r\nContent-Length: 5242881\r\n\r\n",
        b"POST /movil/foto HTTP/1.0\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n",
        b"POST /movil/foto HTTP/1.0\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\nabc",
        post(b"/movil/foto", sobre_de({})),
        post(b"/movil/foto", sobre_de({"huella": "0" * 64}), b"Content-Type: application/json\r\n"),
        post(b"/movil/bandeja", sobre_de(todas)),
        post(b"/movil/bandeja", sobre_de({"x": 1})),
        post(b"/movil/otra", b'{"a":1}'),
    ]
    for n, p in enumerate(crudos):
        with open(os.path.join(pedidos, "crudo_%02d" % n), "wb") as f:
            f.write(p)
    for n, b in enumerate(piezas[:4]):
        with open(os.path.join(pedidos, "sellado_%02d" % n), "wb") as f:
            f.write(bytes([n % 2]) + canonico(b).encode("utf-8"))


if __name__ == "__main__":
    main()
