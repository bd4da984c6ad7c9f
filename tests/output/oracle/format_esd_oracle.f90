! Reference value(esd) texts for the CIF writer, written by gfortran: REAL*4
! arithmetic for the esd digits and the rounding, NINT for the whole number,
! and gfortran's own Fw.d through a layout composed at run time, as in
! (F7.4,"(",I2,")"). Only the cases whose layout holds one-digit widths, with
! an esd between 1e-7 and 1, are written: the program's own mends (an esd of
! 1 or more, a fixed value of 1000 or more, widths of ten and more) lie outside.
! Each line: the value and the esd as 32-bit patterns (Z8), the value after
! rounding (Z8), the 20-character text and a "|".
! Regenerate the golden file with:
!   gfortran -o /tmp/esd_oracle format_esd_oracle.f90 && (cd ../golden && /tmp/esd_oracle)
program esd_oracle
  implicit none
  integer :: i, written, nseed, expo, w
  integer, allocatable :: seed(:)
  real :: value, esd, v, u(4)
  character(len=20) :: text

  call random_seed(size=nseed)
  allocate (seed(nseed))
  seed = 20261217
  call random_seed(put=seed)
  open (10, file='format_esd.txt', status='replace')
  written = 0
  do i = 1, 100000
    if (written == 2000) exit
    call random_number(u)
    expo = int(u(1) * 5.0) - 2                    ! values from 0.01 to 999
    value = (u(2) - 0.2) * 10.0**expo
    esd = 10.0**(-1 - int(u(3) * 6.0)) * (0.5 + 9.5 * u(4))  ! 5e-8 .. 0.99
    if (i <= 40) esd = 10.0**(-1 - mod(i, 6)) * (1.0 + 0.05 * real(i))  ! leading digits 1.05 to 3
    if (esd <= 1.0e-7 .or. esd >= 1.0) cycle
    call layout_width(value, esd, w)
    if (w > 9) cycle
    v = value
    call format_esd(v, esd, text)
    write (10, '(Z8.8,1X,Z8.8,1X,Z8.8,1X,A20,"|")') transfer(value, 0), transfer(esd, 0), transfer(v, 0), text
    written = written + 1
  end do
  close (10)
end program esd_oracle

subroutine layout_width(value, esd, w)
  implicit none
  real, intent(in) :: value, esd
  integer, intent(out) :: w
  real :: v, e
  integer :: n, m, c, d
  v = value
  e = esd
  call esd_digits(e, n, m, c)
  call round_decimals(v, n)
  call count_digits(v, d)
  w = d + n + 1
end subroutine layout_width

subroutine format_esd(value, esd, text)
  implicit none
  real, intent(inout) :: value
  real, intent(in) :: esd
  character(len=20), intent(out) :: text
  character(len=20) :: layout
  real :: e
  integer :: n, m, c, d, w
  text = ' '
  e = esd
  call esd_digits(e, n, m, c)
  call round_decimals(value, n)
  call count_digits(value, d)
  w = d + n + 1
  write (layout, '("(F",I1,".",I1,",""("",I",I1,","")"")")') w, n, c
  write (text, layout) value, m
end subroutine format_esd

subroutine esd_digits(esd, n, m, c)
  implicit none
  real, intent(inout) :: esd
  integer, intent(out) :: n, m, c
  real :: t
  integer :: k
  n = 0
  c = 1
  m = 0
  if (esd >= 1.0) return
  t = esd
  k = 0
  do
    k = k + 1
    t = t * 10.0
    if (t > 1.0) exit
  end do
  if (t <= 1.9) then
    t = t * 10.0
    k = k + 1
  end if
  m = ceiling(t)
  if (m > 9) c = 2
  esd = real(m) / 10.0**k
  n = k
end subroutine esd_digits

subroutine round_decimals(value, n)
  implicit none
  real, intent(inout) :: value
  integer, intent(in) :: n
  integer :: whole
  whole = nint(value * 10.0**n)
  value = real(whole) / 10.0**n
end subroutine round_decimals

subroutine count_digits(value, count)
  implicit none
  real, intent(in) :: value
  integer, intent(out) :: count
  integer :: iv
  iv = abs(int(value))
  count = 1
  do while (iv >= 10)
    iv = iv / 10
    count = count + 1
  end do
  if (value < 0.0) count = count + 1
end subroutine count_digits
