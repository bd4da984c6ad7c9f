! Reference records of the integrated data file, written by gfortran's own
! edit descriptors from the layouts (3I3, 4F8.3, 1X, F11.d, 1X, F7.d, F7.0,
! 2X, 6A1, I3), the three "Rfine extended" records and the HKLF 4 record
! (3I4, 1X, F7.d, 1X, F7.d, '   1', 6F8.5), with the factor, the decimals,
! the angle turns and the beam cosines computed here in default reals.
! Regenerate the golden files with:
!   gfortran -o /tmp/intoracle integrated_file_oracle.f90 && (cd ../golden && /tmp/intoracle)
module refl_state
  implicit none
  real, parameter :: rad = 3.14159265 / 180.0
  integer :: hkl(3), iseq, std_index, fmt_code, mono_present, ub_flag
  real :: angles(4), fit_i, fit_sigi, sigsumi, p(6), esd(6), rwp, chi2, time_factor, step
  real :: mono_2theta, mono_dihedral, ub(3, 3)
  character(len=6) :: flags
end module refl_state

program oracle
  use refl_state
  implicit none

  call base()
  open (10, file='int_rfine.txt', status='replace')
  ! Accepted, chi 190 turns to -170, the fitted omega replaces the scan's.
  call write_refl(10)
  ! Rejected for its position: intensity 0, esd the factor.
  call base()
  iseq = 3
  std_index = 0
  fit_i = 0.0
  fit_sigi = 1.0
  flags = 'NRP1  '
  angles(4) = 540.0
  call write_refl(10)
  ! No fitted position (|P(4)| >= 999): the scan omega stays; phi -180 -> 180.
  call base()
  iseq = 4
  p(4) = -999.0
  angles(3) = -180.0
  angles(4) = -180.0
  fit_i = 4.0e5
  call write_refl(10)
  ! A strong reflection at high angle, negative intensity esd small.
  call base()
  iseq = 5
  hkl = [-7, 11, -13]
  angles = [118.25, -0.35, -75.5, 300.0]
  p(4) = -0.3
  fit_i = -2.5
  fit_sigi = 0.25
  flags = 'SF2U  '
  call write_refl(10)
  close (10)

  call base()
  fmt_code = 2
  mono_present = 1
  mono_2theta = 12.16
  mono_dihedral = 0.0
  open (10, file='int_rfine_extended.txt', status='replace')
  call write_refl(10)
  iseq = 6
  fit_i = 0.0
  fit_sigi = 1.0
  flags = 'WRI1  '
  mono_dihedral = 90.0
  call write_refl(10)
  close (10)

  call base()
  fmt_code = 3
  open (10, file='int_shelx.txt', status='replace')
  call write_refl(10)
  iseq = 7
  fit_i = -12.3
  call write_refl(10)
  ! An esd too wide for F7: 999999 with its point.
  iseq = 8
  fit_i = 12345.6
  fit_sigi = 3.0e6
  call write_refl(10)
  close (10)

  call base()
  fmt_code = 3
  ub_flag = 1
  ! A triclinic orientation matrix (columns a*, b*, c*), lambda 0.71073.
  ub = reshape([0.0812, -0.0551, 0.0233, 0.0301, 0.0905, -0.0402, -0.0117, 0.0198, 0.0667], [3, 3])
  open (10, file='int_shelx_cosines.txt', status='replace')
  call write_refl(10)
  iseq = 9
  hkl = [-3, 5, 2]
  angles = [31.7, 0.02, -41.3, 212.9]
  p(4) = 0.05
  call write_refl(10)
  close (10)
contains

  subroutine base()
    hkl = [1, 2, 3]
    iseq = 2
    std_index = 1
    angles = [20.0, 0.01, 190.0, -30.0]
    p = [15.5, 0.085, 123.0, -0.012, 0.45, 0.5]
    esd = [0.5, 0.002, 5.2, 0.001, 0.05, 0.0]
    rwp = 0.0734
    chi2 = 1.234
    time_factor = 2.5
    step = 0.02
    fit_i = 120.0
    fit_sigi = 5.0
    sigsumi = 6.25
    flags = 'NF1   '
    fmt_code = 1
    mono_present = 0
    mono_2theta = 0.0
    mono_dihedral = 0.0
    ub_flag = 0
    ub = 0.0
  end subroutine base

  real function lp_factor(twotheta)
    real, intent(in) :: twotheta
    real :: tth, s, c, sc, cm, sd, cc, ss, q, c2
    tth = twotheta * rad
    if (mono_present /= 1) then
      s = abs(sin(tth / 2.0))
      c = sqrt(1.0 - s * s)
      sc = s * c
      lp_factor = 2.0 * sc / (1.0 - 2.0 * sc * sc)
    else
      cm = cos(mono_2theta * rad)
      sd = sin(mono_dihedral * rad)
      cc = cm * cm
      ss = sd * sd
      q = 1.0 - ss
      c2 = cos(tth)
      lp_factor = (1.0 + cc) * abs(sin(tth)) / ((cc * q + ss) * c2 * c2 + ss * cc + q)
    end if
  end function lp_factor

  subroutine fit_decimals(w, x, d, ierr)
    integer, intent(in) :: w
    real, intent(in) :: x
    integer, intent(out) :: d, ierr
    real :: y, lim
    integer :: n
    logical :: neg
    ierr = 0
    y = x + 0.001
    if (y > 0.0) then
      lim = real(10_8**(w - 1) - 1)
      neg = .false.
    else
      lim = real(10_8**(w - 2) - 1)
      neg = .true.
      y = abs(y)
    end if
    if (y > lim) then
      ierr = 1
      return
    end if
    n = 1
    do
      y = y / 10.0
      n = n + 1
      if (y <= 1.0) exit
    end do
    if (neg) n = n + 1
    d = w - n
    if (d < 0) ierr = 1
  end subroutine fit_decimals

  subroutine turn(a)
    real, intent(inout) :: a
    do while (a > 180.0)
      a = a - 360.0
    end do
    do while (a <= -180.0)
      a = a + 360.0
    end do
  end subroutine turn

  subroutine write_refl(u)
    integer, intent(in) :: u
    real :: f, si, sig, a(4), key, v(6), cs(6), uu, vv, len
    integer :: di, ds, ierr, k, j
    character(len=80) :: form
    key = real(iseq * 10 + std_index)
    f = lp_factor(angles(1))
    si = fit_i * f
    sig = fit_sigi * f
    call turn(angles(3))
    call turn(angles(4))
    a = angles
    if (abs(p(4)) < 999.0) a(2) = p(4)
    if (fmt_code == 1 .or. fmt_code == 2) then
      call fit_decimals(11, si, di, ierr)
      if (ierr /= 0) stop 'intensity too wide'
      call fit_decimals(7, sig, ds, ierr)
      if (ierr /= 0) stop 'esd too wide'
      write (form, '(a,i0,a,i0,a)') '(3I3,4F8.3,1X,F11.', di, ',1X,F7.', ds, ',F7.0,2X,6A1,I3)'
      write (u, form) hkl, a, si, sig, key, (flags(k:k), k=1, 6), merge(3, 0, fmt_code == 2)
      if (fmt_code == 2) write (u, '("FACTORS   ",4(1X,F9.4)/"PARAMETERS",6(1X,F9.4)/"SIGMAS    ",7(1X,F9.4))') &
        rwp, chi2, time_factor, step, p, esd, sigsumi
      return
    end if
    call fit_decimals(7, si, di, ierr)
    if (ierr /= 0) stop 'intensity too wide'
    call fit_decimals(7, sig, ds, ierr)
    if (ierr /= 0) then
      sig = 999999.0
      ds = 0
    end if
    if (ub_flag /= 1) then
      write (form, '(a,i0,a,i0,a)') '(3I4,1X,F7.', di, ',1X,F7.', ds, ',"   1")'
      write (u, form) hkl, si, sig
      return
    end if
    call beams(a, v)
    do k = 1, 3
      uu = 0.0
      vv = 0.0
      len = 0.0
      do j = 1, 3
        uu = uu + ub(j, k) * v(j)
        vv = vv + ub(j, k) * v(3 + j)
        len = len + ub(j, k) * ub(j, k)
      end do
      len = sqrt(len)
      cs(2 * k - 1) = uu / len
      cs(2 * k) = vv / len
    end do
    write (form, '(a,i0,a,i0,a)') '(3I4,1X,F7.', di, ',1X,F7.', ds, ',"   1",6F8.5)'
    write (u, form) hkl, si, sig, cs
  end subroutine write_refl

  subroutine beams(a, v)
    real, intent(in) :: a(4)
    real, intent(out) :: v(6)
    real :: th, aa, bb, chi, phi
    th = a(1) / 2.0
    aa = (th + a(2)) * rad
    bb = (th - a(2)) * rad
    chi = a(3) * rad
    phi = a(4) * rad
    v(1) = sin(aa) * cos(chi) * cos(phi) + cos(aa) * sin(phi)
    v(2) = sin(aa) * cos(chi) * sin(phi) - cos(aa) * cos(phi)
    v(3) = sin(aa) * sin(chi)
    v(4) = sin(bb) * cos(chi) * cos(phi) - cos(bb) * sin(phi)
    v(5) = sin(bb) * cos(chi) * sin(phi) + cos(bb) * cos(phi)
    v(6) = sin(bb) * sin(chi)
  end subroutine beams
end program oracle
