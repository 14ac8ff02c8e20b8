; Layered picture files written by GIMP in batch mode, and GIMP's own flatten of each.
;   gimp-console -i -d -f -b '(load "make-layered.scm")' -b '(orv-make-layered "DIR")' -b '(gimp-quit 0)'
; DIR/NAME.psd is the layered file, DIR/NAME.png GIMP's flatten of it onto white.

; A layer of a smooth gradient between two colours drawn from the seed.
(define (orv-plasma img w h seed name opacity mode)
  (let ((layer (car (gimp-layer-new img w h RGBA-IMAGE name opacity mode)))
        (c (lambda (k) (modulo (* (+ seed 3) k 7919) 256))))
    (gimp-image-insert-layer img layer 0 -1)
    (gimp-context-set-foreground (list (c 1) (c 2) (c 3)))
    (gimp-context-set-background (list (c 5) (c 7) (c 11)))
    (gimp-drawable-edit-gradient-fill layer (modulo seed 3) 0 FALSE 1 0 FALSE
                                      0 0 (+ 1 (modulo (* seed 13) w)) (+ 1 (modulo (* seed 29) h)))
    layer))

; A transparent hole in the layer.
(define (orv-hole img layer x y w h)
  (gimp-image-select-rectangle img CHANNEL-OP-REPLACE x y w h)
  (gimp-drawable-edit-clear layer)
  (gimp-selection-none img))

; A white mask with a black rectangle and a grey one.
(define (orv-mask img layer x y w h)
  (let ((mask (car (gimp-layer-create-mask layer ADD-MASK-WHITE))))
    (gimp-layer-add-mask layer mask)
    (gimp-context-set-foreground '(0 0 0))
    (gimp-image-select-rectangle img CHANNEL-OP-REPLACE x y w h)
    (gimp-drawable-edit-fill mask FILL-FOREGROUND)
    (gimp-context-set-foreground '(128 128 128))
    (gimp-image-select-rectangle img CHANNEL-OP-REPLACE (+ x w) y w h)
    (gimp-drawable-edit-fill mask FILL-FOREGROUND)
    (gimp-selection-none img)))

; Saves NAME.psd; NAME.png is GIMP's flatten of the file read back, NAME-made.png its flatten of
; the image as made (GIMP reads the hue, saturation, colour and value keys into other colour
; models than it wrote them from).
(define (orv-save img dir name)
  (let ((psd (string-append dir "/" name ".psd"))
        (png (string-append dir "/" name ".png"))
        (made (string-append dir "/" name "-made.png")))
    (file-psd-save RUN-NONINTERACTIVE img (car (gimp-image-get-active-drawable img)) psd psd 1 0)
    (gimp-context-set-background '(255 255 255))
    (let ((flat (car (gimp-image-flatten img))))
      (file-png-save-defaults RUN-NONINTERACTIVE img flat made made))
    (gimp-image-delete img)
    (let* ((back (car (gimp-file-load RUN-NONINTERACTIVE psd psd))))
      (gimp-context-set-background '(255 255 255))
      (let ((flat (car (gimp-image-flatten back))))
        (file-png-save-defaults RUN-NONINTERACTIVE back flat png png))
      (gimp-image-delete back))))

(define (orv-make-layered dir)
  ; Normal layers: offsets past the canvas, opacities, a hidden layer, transparency, a mask, and
  ; small layers up to twenty in all.
  (let* ((img (car (gimp-image-new 64 48 RGB))) (i 0))
    (orv-plasma img 64 48 1 "ground" 100 LAYER-MODE-NORMAL-LEGACY)
    (let ((a (orv-plasma img 40 30 2 "past left" 60 LAYER-MODE-NORMAL-LEGACY)))
      (gimp-layer-set-offsets a -12 25))
    (let ((b (orv-plasma img 30 30 3 "hidden" 100 LAYER-MODE-NORMAL-LEGACY)))
      (gimp-layer-set-offsets b 20 5)
      (gimp-item-set-visible b FALSE))
    (let ((c (orv-plasma img 36 20 4 "holed" 85 LAYER-MODE-NORMAL-LEGACY)))
      (gimp-layer-set-offsets c 40 -6)
      (orv-hole img c 45 0 8 6))
    (let ((d (orv-plasma img 30 24 5 "masked" 100 LAYER-MODE-NORMAL-LEGACY)))
      (gimp-layer-set-offsets d 10 10)
      (orv-mask img d 14 14 8 10))
    (while (< i 15)
      (let ((l (orv-plasma img (+ 6 i) (+ 4 i) (+ 20 i) "small" (+ 40 (* 4 i)) LAYER-MODE-NORMAL-LEGACY)))
        (gimp-layer-set-offsets l (- (* 4 i) 5) (- (* 3 i) 3)))
      (set! i (+ i 1)))
    (orv-save img dir "normal"))
  ; The modes of the blend keys: for each, a layer at 100 % and one at 70 % over the ground, in a
  ; column of their own.
  (let* ((img (car (gimp-image-new 200 40 RGB))) (x 0))
    (orv-plasma img 200 40 31 "ground" 100 LAYER-MODE-NORMAL-LEGACY)
    (for-each
      (lambda (mode)
        (let ((full (orv-plasma img 16 18 (+ 40 x) "full" 100 mode))
              (part (orv-plasma img 16 18 (+ 41 x) "part" 70 mode)))
          (gimp-layer-set-offsets full (+ 2 (* 20 x)) 1)
          (gimp-layer-set-offsets part (+ 2 (* 20 x)) 21))
        (set! x (+ x 1)))
      (list LAYER-MODE-MULTIPLY-LEGACY LAYER-MODE-SCREEN-LEGACY LAYER-MODE-OVERLAY-LEGACY
            LAYER-MODE-DIFFERENCE-LEGACY LAYER-MODE-DARKEN-ONLY-LEGACY LAYER-MODE-LIGHTEN-ONLY-LEGACY
            LAYER-MODE-HSV-HUE-LEGACY LAYER-MODE-HSV-SATURATION-LEGACY LAYER-MODE-HSL-COLOR-LEGACY
            LAYER-MODE-HSV-VALUE-LEGACY))
    (orv-save img dir "modes")))
