;;; emacs_check.el --- quorvel-mode against the compiler's places  -*- lexical-binding: t -*-
;; SPDX-License-Identifier: Zlib

;; Every description is taken for one by its content, and coloured as the
;; compiler reads it (the output of `places'), both ways; a static library
;; is not; Eglot knows the server's command.
;;
;;   emacs --batch -L editors/emacs -l emacs_check.el --eval '(quorvel-check PLACES RESULT)'

(require 'quorvel-mode)
(require 'subr-x)

(defvar quorvel-check--lines nil)
(defvar quorvel-check--checks 0)
(defvar quorvel-check--failures 0)

(defun quorvel-check--ok (ok what)
  (setq quorvel-check--checks (1+ quorvel-check--checks))
  (unless ok
    (setq quorvel-check--failures (1+ quorvel-check--failures))
    (push (concat "FAIL: " what) quorvel-check--lines)))

(defconst quorvel-check--faces
  '((font-lock-keyword-face . "keyword") (font-lock-constant-face . "number")
    (font-lock-variable-name-face . "name") (font-lock-function-name-face . "label")
    (font-lock-warning-face . "stray") (font-lock-string-face . "string")))

(defun quorvel-check--kind (pos)
  (let ((face (get-text-property pos 'face)))
    (or (cdr (assq (if (consp face) (car face) face) quorvel-check--faces)) "")))

(defun quorvel-check--pos (line column)
  "The position of byte COLUMN (from 1) of LINE."
  (save-excursion
    (goto-char (point-min))
    (forward-line (1- line))
    (byte-to-position (+ (position-bytes (point)) (1- column)))))

(defun quorvel-check--file (path things stop)
  (let ((buffer (find-file-noselect path))
        (name (file-name-nondirectory path))
        (claimed (make-hash-table :test #'equal)))
    (with-current-buffer buffer
      ;; rejected.a begins with a word that is no statement ("Frames").
      (quorvel-check--ok (eq (eq major-mode 'quorvel-mode) (not (equal name "rejected.a")))
                         (format "%s: the mode is %s" name major-mode))
      (quorvel-mode)
      (font-lock-mode 1)
      (font-lock-ensure)
      (dolist (thing things)
        (let-alist thing
          (dotimes (k .length)
            (let ((pos (quorvel-check--pos .line (+ .column k))))
              (puthash pos .kind claimed)
              (quorvel-check--ok (equal (quorvel-check--kind pos) .kind)
                                 (format "%s:%d:%d: the compiler reads a %s, Emacs gives %S" name .line
                                         (+ .column k) .kind (get-text-property pos 'face)))))))
      (let ((end (if stop (quorvel-check--pos (car stop) (cadr stop)) (point-max))))
        (dotimes (i (- end (point-min)))
          (let* ((pos (+ (point-min) i))
                 (kind (quorvel-check--kind pos)))
            (unless (equal kind "")
              (quorvel-check--ok (equal (gethash pos claimed) kind)
                                 (format "%s:%d: Emacs gives a %s (%c) where the compiler reads none"
                                         name (line-number-at-pos pos) kind (char-after pos))))))))
    (kill-buffer buffer)))

(defun quorvel-check (places result)
  (let (files)
    (with-temp-buffer
      (insert-file-contents places)
      (dolist (line (split-string (buffer-string) "\n" t))
        (let ((w (split-string line " ")))
          (pcase (car w)
            ("statement" nil)
            ("file" (push (list (string-join (cdr w) " ") nil nil) files))
            ("stop" (setf (nth 2 (car files)) (list (string-to-number (nth 1 w)) (string-to-number (nth 2 w)))))
            (kind (push `((kind . ,kind) (line . ,(string-to-number (nth 1 w)))
                          (column . ,(string-to-number (nth 2 w)))
                          (length . ,(if (nth 3 w) (string-to-number (nth 3 w)) 1)))
                        (nth 1 (car files))))))))
    (dolist (f (reverse files))
      (quorvel-check--file (nth 0 f) (reverse (nth 1 f)) (nth 2 f)))
    ;; Past where the compiler stops: words with digits, strings.
    (with-current-buffer (find-file-noselect (concat (file-name-directory (nth 0 (car files))) "rejected.a"))
      (quorvel-mode)
      (font-lock-ensure)
      (dolist (want '((1 1 "") (1 8 "number") (1 10 "string") (2 1 "string") (2 8 "number") (2 9 "") (2 10 "")
                      (3 4 "string") (3 6 "") (3 10 "string")))
        (let ((got (quorvel-check--kind (quorvel-check--pos (nth 0 want) (nth 1 want)))))
          (quorvel-check--ok (equal got (nth 2 want))
                             (format "rejected.a:%d:%d: %S, not %S" (nth 0 want) (nth 1 want) got (nth 2 want))))))
    ;; A static library keeps its own mode; a description's .a name alone
    ;; does not make an archive one.
    (let ((archive (make-temp-file "quorvel" nil ".a" "!<arch>\n/               0     `\nSymbol\n")))
      (with-current-buffer (find-file-noselect archive)
        (quorvel-check--ok (not (eq major-mode 'quorvel-mode)) "a static library is taken as a description")))
    ;; Eglot: built into Emacs 29, Debian's elpa-eglot for Emacs 28.
    (if (require 'eglot nil t)
        (quorvel-check--ok (equal (cdr (assoc 'quorvel-mode eglot-server-programs)) '("quorvel-lsp"))
                           (format "eglot-server-programs: %S" (assoc 'quorvel-mode eglot-server-programs)))
      (push "emacs: no eglot here, its setting not checked" quorvel-check--lines))
    (push (format "emacs: %d files, %d checks, %d failed" (length files) quorvel-check--checks
                  quorvel-check--failures)
          quorvel-check--lines)
    (with-temp-file result
      (insert (string-join (reverse quorvel-check--lines) "\n") "\n"))))
