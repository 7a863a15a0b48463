"""What the Python tests share: the worksheet file's records (records), real
LibreOffice run headless (libreoffice), the stand-in `soffice` that the
hand-off is given (standin), and a reader of the .xlsx document it hands on
(xlsx).

A test finds this package through the tests folder on sys.path, set from
its own location:

    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    from xlstest import records
"""
