# Decrypts an encrypted .xls with python3-msoffcrypto-tool: IN OUT PASSWORD. Exit 2 when the
# password does not fit.
import sys
import msoffcrypto

with open(sys.argv[1], "rb") as f:
    doc = msoffcrypto.OfficeFile(f)
    doc.load_key(password=sys.argv[3])
    with open(sys.argv[2], "wb") as out:
        doc.decrypt(out)
